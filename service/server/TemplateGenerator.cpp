#include "TemplateGenerator.h"

#include "ServiceContext.h"
#include "layout/CharacterTable.h"
#include "layout/PageLayout.h"
#include "render/LayoutJson.h"
#include "render/PageRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

QString randomSuffix() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

}  // namespace

Result<StoredTemplate> TemplateGenerator::generate(TemplateParams params,
                                                   const Requester& requester) {
    const Result<Job> job = prepare(std::move(params), requester);
    if (!job.ok()) return Failure{job.error()};
    return commit(*job, render(*job));
}

Result<TemplateGenerator::Job> TemplateGenerator::prepare(TemplateParams p,
                                                          const Requester& requester) {
    const Result<void> valid = validateTemplateParams(p);
    if (!valid.ok()) return Failure{valid.error()};

    if (p.Title.trimmed().isEmpty()) p.Title = QString::fromUtf8(kUntitled);
    QString owner = requester.uid;
    QString linkKey = newTemplateLinkKey();
    if (p.Uid.isEmpty()) {
        const qint64 limit = ServiceContext::quotas().templates;
        if (!requester.uid.isEmpty() && m_context.templates().countOwnedBy(requester.uid) >= limit)
            return Failure{QStringLiteral("已达到配额：每位用户最多 %1 个模板").arg(limit)};
        p.Uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    } else {
        const std::optional<StoredTemplate> existing =
            isTemplateUid(p.Uid) ? m_context.templates().find(p.Uid) : std::nullopt;
        if (!existing)
            return Failure{QStringLiteral("参数错误：Uid 不是已有模板的标识（新建模板时请留空）")};
        if (existing->owner != requester.uid && !requester.mayChangeAny)
            return Failure{QString::fromUtf8(kNotYours)};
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

    const Result<PageLayout> layout = planLayout(p, qint64(characters.size()) * p.WriteCount);
    if (!layout.ok()) return Failure{layout.error()};

    // Each page goes to a fresh folder as soon as it is rendered, so a long template never sits
    // in memory whole, and the earlier revision stays whole until the new one is complete.
    const QString staging = m_context.folder().templatesDir() + QStringLiteral("/.staging-") +
                            p.Uid + u'-' + randomSuffix();
    return Job{std::move(p), *layout, characters, owner, linkKey, staging};
}

Result<StoredTemplate> TemplateGenerator::commit(const Job& job, const Result<void>& rendered) {
    // The revision becomes visible only once every file of it is on disk: the folders are
    // swapped, then the record saved; a failure anywhere leaves the earlier revision whole.
    const QString& staging = job.staging;
    const TemplateParams& p = job.params;
    if (!rendered.ok()) {
        QDir(staging).removeRecursively();
        return Failure{rendered.error()};
    }
    const QString target = m_context.folder().templateDir(p.Uid);
    const QString retired = m_context.folder().templatesDir() + QStringLiteral("/.retired-") +
                            p.Uid + u'-' + randomSuffix();
    const bool hadPages = QFileInfo::exists(target);
    const Failure swapFailed{QStringLiteral("无法保存模板页面：%1").arg(target)};
    if (hadPages && !QDir().rename(target, retired)) {
        QDir(staging).removeRecursively();
        return swapFailed;
    }
    if (!QDir().rename(staging, target)) {
        if (hadPages) QDir().rename(retired, target);
        QDir(staging).removeRecursively();
        return swapFailed;
    }
    const StoredTemplate stored{p.Uid, p.toJson(), job.layout.pageCount, job.owner, job.linkKey};
    const Result<void> saved = m_context.templates().save(stored);
    if (!saved.ok()) {
        // Back to the earlier revision's pages.
        QDir(target).removeRecursively();
        if (hadPages) QDir().rename(retired, target);
        return Failure{saved.error()};
    }
    if (hadPages) QDir(retired).removeRecursively();
    return stored;
}

Result<void> TemplateGenerator::render(const Job& job) {
    const QString& dir = job.staging;
    const TemplateParams& p = job.params;
    const PageLayout& layout = job.layout;
    const QList<char32_t>& characters = job.characters;
    if (!QDir().mkpath(dir + QStringLiteral("/pages")))
        return Failure{QStringLiteral("无法写入模板页面：%1").arg(dir)};
    const PageContext context{p.TipFontName, p.Title, p.Uid};
    for (int page = 0; page < layout.pageCount; ++page) {
        const Result<void> written =
            writeWholeFile(QStringLiteral("%1/pages/%2.svg").arg(dir).arg(page + 1),
                           renderPageSvg(p, layout, characters, page, context));
        if (!written.ok()) return written;
    }
    return writeWholeFile(dir + QStringLiteral("/layout.json"), layoutJson(p, layout, characters));
}
