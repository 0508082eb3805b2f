/*
 * Sends the template calls to the service and turns each JSON reply into a typed record. A call
 * with input first copies chosen fields of a request record into a map; the others go without one.
 * callWithParams and callWithoutParams add the service address and the application key, and
 * replyAs wraps the caller's handler so that it receives the record built from the reply.
 */
#include "TemplateManager.h"

#include "Methods.h"
#include "RecordKeys.h"
#include "ScriboraClientConfig.h"
#include "ServiceCall.h"
#include "TemplateParamKeys.h"
#include "UrlResources.h"

namespace {

// The reply handler of every template call: the reply, whole, becomes a new Record.
template <class Record>
BaseClient::JsonHandler replyAs(std::function<void(std::shared_ptr<Record>)> handler) {
    // The handler is moved into the lambda, which outlives this call; a reference to the parameter
    // would dangle.
    return [handler = std::move(handler)](const JSON& json) {
        handler(std::make_shared<Record>(json));
    };
}

// Record is deduced from the handler's type, so the signature of the calling method alone decides
// what the reply is read into.
template <class Record>
void callWithoutParams(const QString& methodName,
                       std::function<void(std::shared_ptr<Record>)> handler) {
    BaseClient::CallWebApi(UrlResources::templateManagerUrl(), methodName,
                           ScriboraClientConfig::appKey(), replyAs<Record>(std::move(handler)));
}

template <class Record>
void callWithParams(const QVariantMap& dict, const QString& methodName,
                    std::function<void(std::shared_ptr<Record>)> handler) {
    BaseClient::CallWebApi(dict, UrlResources::templateManagerUrl(), methodName,
                           ScriboraClientConfig::appKey(), replyAs<Record>(std::move(handler)));
}

}  // namespace

void TemplateManager::GetTemplateParamList(
    std::function<void(std::shared_ptr<TemplateParamList>)> completionHandler) {
    callWithoutParams(wire::method::GetTemplateParamList, std::move(completionHandler));
}

void TemplateManager::GetTemplateItem(
    std::shared_ptr<TemplateParamItem> templateParamItem,
    std::function<void(std::shared_ptr<TemplateParamItem>)> completionHandler) {
    // Every own field but TemplateUrl, which only ever comes from the service.
    static const QStringList names = wire::templateParamKeyNames();
    // The record must not be null. Once its values are in dict, nothing below needs it.
    const QVariantMap dict = paramsFromRecord(*templateParamItem, names);
    templateParamItem.reset();  // the request record is not kept
    callWithParams(dict, wire::method::GetTemplateItem, std::move(completionHandler));
}

void TemplateManager::GetTemplateFontList(
    std::function<void(std::shared_ptr<TemplateFontList>)> completionHandler) {
    callWithoutParams(wire::method::GetTemplateFontList, std::move(completionHandler));
}

void TemplateManager::GetTemplateFontTableList(
    std::function<void(std::shared_ptr<TemplateFontTableList>)> completionHandler) {
    callWithoutParams(wire::method::GetTemplateFontTableList, std::move(completionHandler));
}

void TemplateManager::UploadTemplateFontTableItem(
    std::shared_ptr<TemplateFontTableItem> templateFontTableItem,
    std::function<void(std::shared_ptr<TemplateFontTableItem>)> completionHandler) {
    // The names are listed once and shared by later calls; a field outside this list is not sent.
    static const QStringList names = wire::fontTableKeyNames();
    const QVariantMap dict = paramsFromRecord(*templateFontTableItem, names);
    templateFontTableItem.reset();
    callWithParams(dict, wire::method::UploadTemplateFontTableItem, std::move(completionHandler));
}

namespace {

// The link calls name their template by its Uid alone.
QVariantMap uidOnly(std::shared_ptr<TemplateParamItem> templateParamItem) {
    // Other fields set on the record are not sent: a record with ten filled fields still gives a
    // map of one entry.
    static const QStringList names{QStringLiteral("Uid")};
    return paramsFromRecord(*templateParamItem, names);
}

}  // namespace

// The reply is a whole template record, as for GetTemplateItem, though only the Uid went out.
void TemplateManager::RenewTemplateLink(
    std::shared_ptr<TemplateParamItem> templateParamItem,
    std::function<void(std::shared_ptr<TemplateParamItem>)> completionHandler) {
    callWithParams(uidOnly(std::move(templateParamItem)), wire::method::RenewTemplateLink,
                   std::move(completionHandler));
}

// Takes the same path as the renewal; only the method name differs.
void TemplateManager::RevokeTemplateLink(
    std::shared_ptr<TemplateParamItem> templateParamItem,
    std::function<void(std::shared_ptr<TemplateParamItem>)> completionHandler) {
    callWithParams(uidOnly(std::move(templateParamItem)), wire::method::RevokeTemplateLink,
                   std::move(completionHandler));
}
