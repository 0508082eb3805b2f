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
// A template's link, by its owner or a template administrator: a new key (the old one stops
// at once), or none. Params {"Uid": …}; the reply is the template's record with its TemplateUrl.
inline constexpr QLatin1StringView RenewTemplateLink{"RenewTemplateLink"};
inline constexpr QLatin1StringView RevokeTemplateLink{"RevokeTemplateLink"};

}  // namespace wire::method
