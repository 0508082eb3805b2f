#pragma once

#include <QString>

#include "BaseDataEntity.h"

// One character table stored by the service; also the upload request and its reply.
class TemplateFontTableItem : public BaseDataEntity {
public:
    TemplateFontTableItem();
    explicit TemplateFontTableItem(const JSON& json);

    virtual QString Title() const { return m_title; }
    virtual void setTitle(const QString& v) { m_title = v; }
    virtual QString FileName() const { return m_fileName; }
    virtual void setFileName(const QString& v) { m_fileName = v; }
    // The file's whole text as Base64 of its UTF-8 bytes.
    virtual QString Base64Text() const { return m_base64Text; }
    virtual void setBase64Text(const QString& v) { m_base64Text = v; }

private:
    void registerFields();

    QString m_title;
    QString m_fileName;
    QString m_base64Text;
};
