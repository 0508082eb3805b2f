#include "TemplateGenerator.h"

#include "ErrorCodes.h"
#include "ServiceContext.h"
#include "layout/CharacterTable.h"
#include "layout/HintFontMetrics.h"
#include "layout/PageLayout.h"
#include "storage/FontFileCache.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

Result<StoredTemplate> TemplateGenerator::generate(TemplateParams p, const Requester& requester) {
    const Result<void> valid = validateTemplateParams(p);
    if (!valid.ok()) return Failure{valid.error()};

    if (p.Title.trimmed().isEmpty()) p.Title = QString::fromUtf8(kUntitled);
    QString owner = requester.uid;
    QString linkKey = newTemplateLinkKey();
    if (p.Uid.isEmpty()) {
        const qint64 limit = ServiceContext::quotas().templates;
        if (!requester.uid.isEmpty() && m_context.templates().countOwnedBy(requester.uid) >= limit)
            return Failure{QStringLiteral("已达到配额：每位用户最多 %1 个模板").arg(limit),
                           wire::ErrorCode::QuotaReached};
        p.Uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    } else {
        const std::optional<StoredTemplate> existing =
            isTemplateUid(p.Uid) ? m_context.templates().find(p.Uid) : std::nullopt;
        if (!existing)
            return Failure{QStringLiteral("参数错误：Uid 不是已有模板的标识（新建模板时请留空）")};
        if (existing->owner != requester.uid && !requester.mayChangeAny)
            return Failure{QString::fromUtf8(kNotYours), wire::ErrorCode::NotYourTemplate};
        owner = existing->owner;
        linkKey = existing->linkKey;
    }

    if (p.FontTableTitle.isEmpty())
        return Failure{QStringLiteral("参数错误：FontTableTitle 不能为空")};
    const std::optional<QString> text = m_context.catalogue().tableText(p.FontTableTitle);
    if (!text)
        return Failure{
            QStringLiteral("参数错误：FontTableTitle 找不到字符表“%1”").arg(p.FontTableTitle)};
    const QList<char32_t> characters = tableCharacters(*text);
    if (characters.isEmpty())
        return Failure{
            QStringLiteral("参数错误：FontTableTitle 的字符表“%1”没有字符").arg(p.FontTableTitle)};

    if (p.TipFontName.isEmpty()) {
        const QList<FontEntry> fonts = m_context.catalogue().fonts();
        if (!fonts.isEmpty()) p.TipFontName = fonts.first().name;
    } else if (!m_context.catalogue().fontByName(p.TipFontName)) {
        return Failure{QStringLiteral("参数错误：TipFontName 找不到字体“%1”").arg(p.TipFontName)};
    }

    // New revisions are laid out by the current rules. The hint box is measured now and kept
    // with the record, so the revision's pages stay as they are whatever becomes of the font.
    p.layout = LayoutRules{kCurrentLayoutVersion, {}};
    if (p.TipSize > 0) {
        const std::optional<QString> fontFile =
            cachedFontFile(m_context.catalogue(), m_context.folder().fontCacheDir(), p.TipFontName);
        p.layout.hint = measureHintBox(fontFile.value_or(QString()), p.TipFontName, characters);
    }
    const Result<PageLayout> layout = planLayout(p, qint64(characters.size()) * p.WriteCount);
    if (!layout.ok()) return Failure{layout.error()};

    // The text goes with the record into the template's kept revisions: whatever becomes of
    // the table later, this revision's pages stay as they are.
    StoredTemplate stored{p.Uid, storedRecord(p), layout->pageCount, owner, linkKey, *text, {}};
    const Result<QString> saved = m_context.templates().save(stored);
    if (!saved.ok()) return saved.asFailure();
    stored.revision = *saved;
    // Pages from before are files; from now on this template's pages are made when asked for.
    const QString oldPages = m_context.folder().templateDir(p.Uid);
    if (QFileInfo::exists(oldPages)) QDir(oldPages).removeRecursively();
    stored.tableText.clear();  // the callers need the record, not another copy of the text
    return stored;
}
