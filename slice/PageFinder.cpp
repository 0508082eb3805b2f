#include "PageFinder.h"

#include "CodeReader.h"
#include "MarkFinder.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kCornerNames[] = {"左上", "右上", "右下", "左下"};

// The marks in page order when page corner i is found at clockwise[(i + turn) % 4].
std::array<cv::Point2d, 4> turned(const std::array<cv::Point2d, 4>& clockwise, int turn) {
    std::array<cv::Point2d, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = clockwise[(i + turn) % 4];
    return out;
}

// The four ways round, those that put the page's long sides on the scan's long ones first.
std::array<int, 4> turnsToTry(const SliceLayout& l, const std::array<cv::Point2d, 4>& q) {
    const auto& c = l.marks.centres;
    const double expected = std::hypot(c[1].x() - c[0].x(), c[1].y() - c[0].y()) /
                            std::hypot(c[3].x() - c[0].x(), c[3].y() - c[0].y());
    const double even = cv::norm(q[1] - q[0]) + cv::norm(q[3] - q[2]);
    const double odd = cv::norm(q[2] - q[1]) + cv::norm(q[0] - q[3]);
    std::array<int, 4> turns{0, 1, 2, 3};
    // Turn t puts the page's top side on the scan's side from q[t] to q[t + 1].
    const auto misfit = [&](int t) {
        return std::abs(std::log((t % 2 ? odd / even : even / odd) / expected));
    };
    std::stable_sort(turns.begin(), turns.end(),
                     [&](int a, int b) { return misfit(a) < misfit(b); });
    return turns;
}

}  // namespace

Result<FoundPage> findPage(const cv::Mat& grey, const SliceLayout& l) {
    const MarkSets sets = findMarkSets(grey, l);
    for (const auto& quad : sets.quads) {
        for (int turn : turnsToTry(l, quad)) {
            const PageFit fit = fitPage(l, turned(quad, turn));
            if (const std::optional<wire::PageCode> code = readPageCode(grey, l, fit))
                return FoundPage{fit, *code};
        }
    }
    if (!sets.quads.empty()) return Failure{QStringLiteral("读不出页码二维码")};
    // Three marks and the code tell which corner's mark is missing.
    for (const auto& three : sets.threes) {
        for (int turn : turnsToTry(l, three)) {
            if (!readPageCode(grey, l, fitPage(l, turned(three, turn)))) continue;
            const int missing = (3 - turn + 4) % 4;
            return Failure{QStringLiteral("找不到%1角的定位标记（其他三个标记所定的位置上没有；"
                                          "可能被遮住、不在扫描范围内，或照片变形太大）")
                               .arg(QString::fromUtf8(kCornerNames[missing]))};
        }
    }
    if (!sets.threes.empty())
        return Failure{QStringLiteral("只找到三个定位标记，也读不出页码二维码")};
    if (!sets.nearMiss.isEmpty())
        return Failure{sets.nearMiss +
                       QStringLiteral("：扫描件不是这个模板的纸张尺寸，或照片变形太大")};
    return Failure{QStringLiteral("找不到页面四角的定位标记（扫描件里有 %1 个像定位标记的圆点，"
                                  "但没有三个以上像模板的那样排列）；请确认整页都在扫描范围内，"
                                  "拍照时正对纸面")
                       .arg(sets.discs)};
}

namespace {

// A few layouts of distinct marks and code places: each is a search over the whole scan.
constexpr int kLayoutsTried = 3;

// Marks and code in the same places on the same paper.
bool samePlaces(const SliceLayout& a, const SliceLayout& b) {
    return a.pageWidth == b.pageWidth && a.pageHeight == b.pageHeight && a.marks == b.marks;
}

Failure noCode() {
    return Failure{QStringLiteral(
        "读不出页码二维码；请确认整页都在扫描范围内、二维码没有被遮住或弄脏，扫描至少 150 dpi")};
}

// The page as the layouts at hand find it; or what the first found instead.
Result<LocatedPage> findByLayouts(const cv::Mat& grey,
                                  const QList<std::shared_ptr<const SliceLayout>>& atHand) {
    QList<const SliceLayout*> tried;
    std::optional<Failure> first;
    for (const std::shared_ptr<const SliceLayout>& layout : atHand) {
        if (tried.size() == kLayoutsTried) break;
        if (std::any_of(tried.cbegin(), tried.cend(),
                        [&](const SliceLayout* t) { return samePlaces(*t, *layout); }))
            continue;
        tried.append(layout.get());
        const Result<FoundPage> found = findPage(grey, *layout);
        if (found.ok()) return LocatedPage{found->code, layout, found->fit};
        if (!first) first = found.asFailure();
    }
    return first ? *first : noCode();
}

}  // namespace

bool LocatedPage::fitHolds(const SliceLayout& layout) const {
    return foundBy && foundBy->pageWidth == layout.pageWidth &&
           foundBy->pageHeight == layout.pageHeight &&
           foundBy->marks.centres == layout.marks.centres &&
           foundBy->marks.diameter == layout.marks.diameter;
}

Result<LocatedPage> locatePage(const cv::Mat& grey,
                               const QList<std::shared_ptr<const SliceLayout>>& atHand) {
    Result<LocatedPage> found = findByLayouts(grey, atHand);
    if (found.ok()) return found;
    if (const std::optional<wire::PageCode> code = readPageCodeAnywhere(grey))
        return LocatedPage{*code, nullptr, {}};
    return found;
}
