#pragma once

#include <functional>
#include <memory>

#include "BaseClient.h"
#include "TemplateFontList.h"
#include "TemplateFontTableItem.h"
#include "TemplateFontTableList.h"
#include "TemplateParamItem.h"
#include "TemplateParamList.h"

// The template service: each operation is one call of the method of the same name. Handlers run
// once, on the main thread, with a new record built from the reply; the client judges nothing.
class TemplateManager : public BaseClient {
public:
    TemplateManager() = delete;

    static void GetTemplateParamList(
        std::function<void(std::shared_ptr<TemplateParamList>)> completionHandler);
    // Sends the 32 parameters of the record; TemplateUrl and the base fields stay behind.
    static void GetTemplateItem(
        std::shared_ptr<TemplateParamItem> templateParamItem,
        std::function<void(std::shared_ptr<TemplateParamItem>)> completionHandler);
    static void GetTemplateFontList(
        std::function<void(std::shared_ptr<TemplateFontList>)> completionHandler);
    static void GetTemplateFontTableList(
        std::function<void(std::shared_ptr<TemplateFontTableList>)> completionHandler);
    // Sends Title, FileName and Base64Text.
    static void UploadTemplateFontTableItem(
        std::shared_ptr<TemplateFontTableItem> templateFontTableItem,
        std::function<void(std::shared_ptr<TemplateFontTableItem>)> completionHandler);
    // A template's link, for its owner or a template administrator: a new one (the old one
    // stops at once), or none (the template is then seen with a session only). Send the
    // record's Uid; the reply is the template's record with its TemplateUrl now.
    static void RenewTemplateLink(
        std::shared_ptr<TemplateParamItem> templateParamItem,
        std::function<void(std::shared_ptr<TemplateParamItem>)> completionHandler);
    static void RevokeTemplateLink(
        std::shared_ptr<TemplateParamItem> templateParamItem,
        std::function<void(std::shared_ptr<TemplateParamItem>)> completionHandler);
};
