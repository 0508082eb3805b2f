#pragma once

#include <QString>

#include "BaseDataEntity.h"

// One font the service offers for the hint text; exists only as built from a reply.
class TemplateFontItem : public BaseDataEntity {
public:
    explicit TemplateFontItem(const JSON& json);

    virtual QString FontName() const { return m_fontName; }
    virtual void setFontName(const QString& v) { m_fontName = v; }
    virtual QString FileName() const { return m_fileName; }
    virtual void setFileName(const QString& v) { m_fileName = v; }

private:
    QString m_fontName;
    QString m_fileName;
};
