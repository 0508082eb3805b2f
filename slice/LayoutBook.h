#pragma once

#include "SliceLayout.h"

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Where the slicer gets the layout of the template revision that a page's code names: one
// layout given beforehand (work offline), or the service, which keeps every revision.
class LayoutBook {
public:
    using Layout = std::shared_ptr<const SliceLayout>;

    virtual ~LayoutBook();

    // The layout of revision of template uid, or why there is none, in Chinese, naming the
    // template by its title where known and its uid. A template or revision the service does
    // not have fails with code 404.
    virtual Result<Layout> layout(const QString& uid, const QString& revision) = 0;
    // The layouts at hand, the latest first: a page's code is looked for where they put it.
    virtual QList<Layout> known() const = 0;
    // A template's title, when a layout of it is at hand.
    std::optional<QString> titleOf(const QString& uid) const;
    // Whether it gives layouts of one template revision only (then a run needs no first pass
    // over its pages to learn which templates they belong to).
    virtual bool isFixed() const = 0;
};

// One layout (scribora-slice --layout): another revision of its template is refused, and so is
// any other template.
class FixedLayoutBook final : public LayoutBook {
public:
    explicit FixedLayoutBook(SliceLayout layout);

    Result<Layout> layout(const QString& uid, const QString& revision) override;
    QList<Layout> known() const override { return {m_layout}; }
    bool isFixed() const override { return true; }

private:
    Layout m_layout;
};

// Layouts fetched from the service by uid and revision
// (base/templates/<uid>/r/<revision>/layout.json, wire/TemplatePaths.h) with the session's
// cookies, on the calling thread, each once: a failure too is kept for the run. Plain HTTP goes
// only to this machine (LayoutFetch.h), and only a template uid goes into the address.
class ServiceLayoutBook final : public LayoutBook {
public:
    // base: the service's address, to which the paths are relative.
    ServiceLayoutBook(QUrl base, QList<QNetworkCookie> cookies);

    Result<Layout> layout(const QString& uid, const QString& revision) override;
    QList<Layout> known() const override { return m_known; }
    bool isFixed() const override { return false; }

private:
    // A layout, or its failure worded with the template's name as known when it is told.
    struct Fetched {
        Layout layout;
        std::function<Failure(const QString& named)> failure;
    };
    Fetched fetch(const QString& uid, const QString& revision) const;

    QUrl m_base;
    QList<QNetworkCookie> m_cookies;
    QHash<QString, Fetched> m_fetched;  // by "uid/revision"
    QList<Layout> m_known;
};
