#pragma once

#include <QLatin1StringView>

// The method names of the two endpoints, as the client sends them and the service serves them.
namespace wire::method {

// The login endpoint.
inline constexpr QLatin1StringView Login{"Login"};
inline constexpr QLatin1StringView Logout{"Logout"};

// The template endpoint.
inline constexpr QLatin1StringView GetTemplateParamList{"GetTemplateParamList"};
inline constexpr QLatin1StringView GetTemplateItem{"GetTemplateItem"};
inline constexpr QLatin1StringView GetTemplateFontList{"GetTemplateFontList"};
inline constexpr QLatin1StringView GetTemplateFontTableList{"GetTemplateFontTableList"};
inline constexpr QLatin1StringView UploadTemplateFontTableItem{"UploadTemplateFontTableItem"};

}  // namespace wire::method
