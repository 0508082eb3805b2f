#pragma once

#include "Result.h"

#include <QString>

#include <new>

#include <opencv2/core.hpp>

// Runs one page's step: a decoder or a warp that throws fails the page at hand only, never the
// run.
template <typename T, typename Step>
Result<T> guardedPageStep(const Step& step) {
    try {
        return step();
    } catch (const cv::Exception& e) {
        return Failure{QStringLiteral("处理这一页时出错（%1）").arg(QString::fromStdString(e.msg))};
    } catch (const std::bad_alloc&) {
        return Failure{QStringLiteral("内存不足，无法处理这一页")};
    }
}
