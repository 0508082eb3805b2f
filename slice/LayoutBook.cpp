/*
 * Answers a template uid and revision with the layout to cut by, or with a failure to show the
 * user. One book compares the request with the layout it was built from; the other checks the
 * request's form, downloads and parses the layout, and confirms that it is the one asked for.
 * Outcomes are kept by uid and revision, and layouts also go into a list that titleOf() searches.
 * Failures are kept as functions, so that their wording can use a title learned later.
 */
#include "LayoutBook.h"

#include "LayoutFetch.h"
#include "LayoutSource.h"
#include "TemplatePaths.h"

#include <QRegularExpression>

namespace {

// A template's uid as the service makes them: nothing else goes into an address.
bool isTemplateUid(const QString& uid) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(uid).hasMatch();
}

bool isRevision(const QString& revision) {
    // Capitals only, unlike the uid: 1A2B3C4D passes and 1a2b3c4d does not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{8}$"));
    return pattern.match(revision).hasMatch();
}

}  // namespace

LayoutBook::~LayoutBook() = default;

std::optional<QString> LayoutBook::titleOf(const QString& uid) const {
    // With several revisions at hand the first match wins; known() lists the latest first, so that
    // is the title fetched last.
    for (const Layout& l : known())
        if (l->uid == uid) return l->title;
    return std::nullopt;
}

FixedLayoutBook::FixedLayoutBook(SliceLayout layout)
    : m_layout(std::make_shared<const SliceLayout>(std::move(layout))) {}

Result<LayoutBook::Layout> FixedLayoutBook::layout(const QString& uid, const QString& revision) {
    // The uid is compared first, so that a page of another template is not reported as merely
    // another revision.
    if (uid != m_layout->uid)
        return Failure{QStringLiteral("这一页属于另一个模板（%1），不是“%2”（%3）")
                           .arg(uid, m_layout->title, m_layout->uid)};
    if (revision != m_layout->revision)
        return Failure{QStringLiteral("这一页印自模板的另一个版本（%1），布局是版本 %2；"
                                      "请使用与打印时相同版本的 layout.json，或连接服务按页码切字")
                           .arg(revision, m_layout->revision)};
    return m_layout;
}

ServiceLayoutBook::ServiceLayoutBook(QUrl base, QList<QNetworkCookie> cookies)
    : m_base(std::move(base)), m_cookies(std::move(cookies)) {
    // QUrl::resolved() drops what follows the last slash: against /app the path x gives /x,
    // against /app/ it gives /app/x.
    if (!m_base.path().endsWith(u'/')) m_base.setPath(m_base.path() + u'/');
}

Result<LayoutBook::Layout> ServiceLayoutBook::layout(const QString& uid, const QString& revision) {
    const QString key = uid + u'/' + revision;
    auto it = m_fetched.constFind(key);
    if (it == m_fetched.cend()) {
        it = m_fetched.insert(key, fetch(uid, revision));
        // fetch() has checked that the layout belongs to this key, and a key is fetched once, so
        // no revision is listed twice.
        if (it->layout) m_known.prepend(it->layout);
    }
    if (it->layout) return it->layout;
    // Named by its title when a revision of it is at hand by now.
    const std::optional<QString> title = titleOf(uid);
    // One kept failure can read differently over a run: with the bare uid at first, with the title
    // once another revision of that template has been fetched.
    return it->failure(title ? QStringLiteral("“%1”（%2）").arg(*title, uid)
                             : QStringLiteral(" %1 ").arg(uid));
}

ServiceLayoutBook::Fetched ServiceLayoutBook::fetch(const QString& uid,
                                                    const QString& revision) const {
    using Named = const QString&;
    // Both parts go into the path of the address, so their form is checked before it is built.
    if (!isTemplateUid(uid) || !isRevision(revision))
        return {
            nullptr, [](Named named) {
                return Failure{
                    QStringLiteral("这一页属于另一个系统的模板%1，不是这个服务的模板").arg(named)};
            }};
    const QUrl url = m_base.resolved(
        QUrl(wire::templatePath::revisionDir(uid, revision) + wire::templatePath::kLayoutFile));
    const Result<QByteArray> text = layoutfetch::fetch(url, m_cookies);
    if (!text.ok()) {
        const QString shown = layoutfetch::shownAddress(url);
        const qint64 status = text.errorCode();
        switch (status) {
            case 404:
                // The captures are copies, revision included, because the function is kept in
                // m_fetched and runs after this call has returned.
                return {nullptr, [=](Named named) {
                            return Failure{
                                QStringLiteral("服务 %1 上没有模板%2的版本 %3（HTTP 404）："
                                               "这一页印自服务上没有的模板或版本（可能已"
                                               "删除，或来自另一个服务）")
                                    .arg(shown, named, revision),
                                status};
                        }};
            case 401:
            case 403:
                return {nullptr, [=](Named named) {
                            return Failure{
                                QStringLiteral("服务 %1 拒绝读取模板%2的布局（HTTP %3）："
                                               "登录已失效，或这个账号不能使用模板；"
                                               "请重新登录")
                                    .arg(shown, named)
                                    .arg(status),
                                status};
                        }};
            default:
                return {nullptr, [=, why = text.error()](Named named) {
                            return Failure{QStringLiteral("无法取得模板%1版本 %2 的布局：%3")
                                               .arg(named, revision, why),
                                           status};
                        }};
        }
    }
    Result<SliceLayout> parsed = parseUsableLayout(*text);
    if (!parsed.ok())
        return {
            nullptr, [=, why = parsed.error()](Named named) {
                return Failure{
                    QStringLiteral("模板%1版本 %2 的布局无法使用：%3").arg(named, revision, why)};
            }};
    // Without this check a wrong layout would be kept under the key and used for every page that
    // names it.
    if (parsed->uid != uid || parsed->revision != revision)
        return {
            nullptr, [=, got = QStringLiteral("%1 版本 %2").arg(parsed->uid, parsed->revision)](
                         Named named) {
                return Failure{QStringLiteral("服务给出的布局是模板 %1，不是所要的模板%2版本 %3")
                                   .arg(got, named, revision)};
            }};
    // The empty function is not called: layout() returns the layout before it gets to failure.
    return {std::make_shared<const SliceLayout>(std::move(parsed).value()), {}};
}
