#include "FontBuilder.h"

Result<FontBuildProducts> buildDraftFont(const FontBuildRequest&, const FontBuildProgress&,
                                         const std::atomic_bool*) {
    return Failure{QStringLiteral("这个版本还不能生成字体。")};
}
