#pragma once

#include <QList>
#include <QString>

#include "BaseDataEntity.h"

// Every parameter of one handwriting template. Lengths are px at 72 to the inch; the record
// stores whatever it is given (codes out of range, negative margins) and tests nothing.
class TemplateParamItem : public BaseDataEntity {
public:
    TemplateParamItem();
    explicit TemplateParamItem(const JSON& json);

    virtual QString Title() const { return m_title; }
    virtual void setTitle(const QString& v) { m_title = v; }
    virtual QString Uid() const { return m_uid; }
    virtual void setUid(const QString& v) { m_uid = v; }
    virtual qint64 PaperSizeTag() const { return m_paperSizeTag; }
    virtual void setPaperSizeTag(qint64 v) { m_paperSizeTag = v; }
    virtual qint64 PaperDirectionTag() const { return m_paperDirectionTag; }
    virtual void setPaperDirectionTag(qint64 v) { m_paperDirectionTag = v; }
    virtual float MarginL() const { return m_marginL; }
    virtual void setMarginL(float v) { m_marginL = v; }
    virtual float MarginT() const { return m_marginT; }
    virtual void setMarginT(float v) { m_marginT = v; }
    virtual float MarginR() const { return m_marginR; }
    virtual void setMarginR(float v) { m_marginR = v; }
    virtual float MarginB() const { return m_marginB; }
    virtual void setMarginB(float v) { m_marginB = v; }
    virtual float PaddingX() const { return m_paddingX; }
    virtual void setPaddingX(float v) { m_paddingX = v; }
    virtual float PaddingY() const { return m_paddingY; }
    virtual void setPaddingY(float v) { m_paddingY = v; }
    virtual float WidthOut() const { return m_widthOut; }
    virtual void setWidthOut(float v) { m_widthOut = v; }
    virtual float HeightOut() const { return m_heightOut; }
    virtual void setHeightOut(float v) { m_heightOut = v; }
    virtual float WidthInRadio() const { return m_widthInRadio; }
    virtual void setWidthInRadio(float v) { m_widthInRadio = v; }
    virtual float HeightInRadio() const { return m_heightInRadio; }
    virtual void setHeightInRadio(float v) { m_heightInRadio = v; }
    virtual qint64 TipPosTag() const { return m_tipPosTag; }
    virtual void setTipPosTag(qint64 v) { m_tipPosTag = v; }
    virtual QString TipFontName() const { return m_tipFontName; }
    virtual void setTipFontName(const QString& v) { m_tipFontName = v; }
    virtual float TipSize() const { return m_tipSize; }
    virtual void setTipSize(float v) { m_tipSize = v; }
    virtual float TipOffsetX() const { return m_tipOffsetX; }
    virtual void setTipOffsetX(float v) { m_tipOffsetX = v; }
    virtual float TipOffsetY() const { return m_tipOffsetY; }
    virtual void setTipOffsetY(float v) { m_tipOffsetY = v; }
    virtual qint64 WriteCount() const { return m_writeCount; }
    virtual void setWriteCount(qint64 v) { m_writeCount = v; }
    virtual bool GlyphConfirmBoxVisible() const { return m_glyphConfirmBoxVisible; }
    virtual void setGlyphConfirmBoxVisible(bool v) { m_glyphConfirmBoxVisible = v; }
    virtual float GlyphConfirmBoxOffset() const { return m_glyphConfirmBoxOffset; }
    virtual void setGlyphConfirmBoxOffset(float v) { m_glyphConfirmBoxOffset = v; }
    virtual QString OutFrameColor() const { return m_outFrameColor; }
    virtual void setOutFrameColor(const QString& v) { m_outFrameColor = v; }
    virtual QString InFrameColor() const { return m_inFrameColor; }
    virtual void setInFrameColor(const QString& v) { m_inFrameColor = v; }
    virtual float OutFrameWidth() const { return m_outFrameWidth; }
    virtual void setOutFrameWidth(float v) { m_outFrameWidth = v; }
    virtual float InFrameWidth() const { return m_inFrameWidth; }
    virtual void setInFrameWidth(float v) { m_inFrameWidth = v; }
    virtual bool CenterVisible() const { return m_centerVisible; }
    virtual void setCenterVisible(bool v) { m_centerVisible = v; }
    virtual bool TianGridVisible() const { return m_tianGridVisible; }
    virtual void setTianGridVisible(bool v) { m_tianGridVisible = v; }
    virtual bool MiGridVisible() const { return m_miGridVisible; }
    virtual void setMiGridVisible(bool v) { m_miGridVisible = v; }
    virtual QList<float> HorReflineList() const { return m_horReflineList; }
    virtual void setHorReflineList(const QList<float>& v) { m_horReflineList = v; }
    virtual bool CopyRightLogoImageHidden() const { return m_copyRightLogoImageHidden; }
    virtual void setCopyRightLogoImageHidden(bool v) { m_copyRightLogoImageHidden = v; }
    virtual QString FontTableTitle() const { return m_fontTableTitle; }
    virtual void setFontTableTitle(const QString& v) { m_fontTableTitle = v; }
    // Filled only from replies; never sent to the service.
    virtual QString TemplateUrl() const { return m_templateUrl; }
    virtual void setTemplateUrl(const QString& v) { m_templateUrl = v; }

private:
    void registerFields();

    QString m_title;
    QString m_uid;
    qint64 m_paperSizeTag = 0;
    qint64 m_paperDirectionTag = 0;
    float m_marginL = 0;
    float m_marginT = 0;
    float m_marginR = 0;
    float m_marginB = 0;
    float m_paddingX = 0;
    float m_paddingY = 0;
    float m_widthOut = 0;
    float m_heightOut = 0;
    float m_widthInRadio = 0;
    float m_heightInRadio = 0;
    qint64 m_tipPosTag = 0;
    QString m_tipFontName;
    float m_tipSize = 0;
    float m_tipOffsetX = 0;
    float m_tipOffsetY = 0;
    qint64 m_writeCount = 0;
    bool m_glyphConfirmBoxVisible = false;
    float m_glyphConfirmBoxOffset = 0;
    QString m_outFrameColor;
    QString m_inFrameColor;
    float m_outFrameWidth = 0;
    float m_inFrameWidth = 0;
    bool m_centerVisible = false;
    bool m_tianGridVisible = false;
    bool m_miGridVisible = false;
    QList<float> m_horReflineList;
    bool m_copyRightLogoImageHidden = false;
    QString m_fontTableTitle;
    QString m_templateUrl;
};
