#pragma once

#include <QList>
#include <QString>

#include "BaseDataEntity.h"
#include "TemplateParamKeys.h"

// Every parameter of one handwriting template. Lengths are px at 72 to the inch; the record
// stores whatever it is given (codes out of range, negative margins) and tests nothing.
class TemplateParamItem : public BaseDataEntity {
public:
    TemplateParamItem();
    explicit TemplateParamItem(const JSON& json);

    virtual QString Title() const { return m_Title; }
    virtual void setTitle(const QString& v) { m_Title = v; }
    virtual QString Uid() const { return m_Uid; }
    virtual void setUid(const QString& v) { m_Uid = v; }
    virtual qint64 PaperSizeTag() const { return m_PaperSizeTag; }
    virtual void setPaperSizeTag(qint64 v) { m_PaperSizeTag = v; }
    virtual qint64 PaperDirectionTag() const { return m_PaperDirectionTag; }
    virtual void setPaperDirectionTag(qint64 v) { m_PaperDirectionTag = v; }
    virtual float MarginL() const { return m_MarginL; }
    virtual void setMarginL(float v) { m_MarginL = v; }
    virtual float MarginT() const { return m_MarginT; }
    virtual void setMarginT(float v) { m_MarginT = v; }
    virtual float MarginR() const { return m_MarginR; }
    virtual void setMarginR(float v) { m_MarginR = v; }
    virtual float MarginB() const { return m_MarginB; }
    virtual void setMarginB(float v) { m_MarginB = v; }
    virtual float PaddingX() const { return m_PaddingX; }
    virtual void setPaddingX(float v) { m_PaddingX = v; }
    virtual float PaddingY() const { return m_PaddingY; }
    virtual void setPaddingY(float v) { m_PaddingY = v; }
    virtual float WidthOut() const { return m_WidthOut; }
    virtual void setWidthOut(float v) { m_WidthOut = v; }
    virtual float HeightOut() const { return m_HeightOut; }
    virtual void setHeightOut(float v) { m_HeightOut = v; }
    virtual float WidthInRadio() const { return m_WidthInRadio; }
    virtual void setWidthInRadio(float v) { m_WidthInRadio = v; }
    virtual float HeightInRadio() const { return m_HeightInRadio; }
    virtual void setHeightInRadio(float v) { m_HeightInRadio = v; }
    virtual qint64 TipPosTag() const { return m_TipPosTag; }
    virtual void setTipPosTag(qint64 v) { m_TipPosTag = v; }
    virtual QString TipFontName() const { return m_TipFontName; }
    virtual void setTipFontName(const QString& v) { m_TipFontName = v; }
    virtual float TipSize() const { return m_TipSize; }
    virtual void setTipSize(float v) { m_TipSize = v; }
    virtual float TipOffsetX() const { return m_TipOffsetX; }
    virtual void setTipOffsetX(float v) { m_TipOffsetX = v; }
    virtual float TipOffsetY() const { return m_TipOffsetY; }
    virtual void setTipOffsetY(float v) { m_TipOffsetY = v; }
    virtual qint64 WriteCount() const { return m_WriteCount; }
    virtual void setWriteCount(qint64 v) { m_WriteCount = v; }
    virtual bool GlyphConfirmBoxVisible() const { return m_GlyphConfirmBoxVisible; }
    virtual void setGlyphConfirmBoxVisible(bool v) { m_GlyphConfirmBoxVisible = v; }
    virtual float GlyphConfirmBoxOffset() const { return m_GlyphConfirmBoxOffset; }
    virtual void setGlyphConfirmBoxOffset(float v) { m_GlyphConfirmBoxOffset = v; }
    virtual QString OutFrameColor() const { return m_OutFrameColor; }
    virtual void setOutFrameColor(const QString& v) { m_OutFrameColor = v; }
    virtual QString InFrameColor() const { return m_InFrameColor; }
    virtual void setInFrameColor(const QString& v) { m_InFrameColor = v; }
    virtual float OutFrameWidth() const { return m_OutFrameWidth; }
    virtual void setOutFrameWidth(float v) { m_OutFrameWidth = v; }
    virtual float InFrameWidth() const { return m_InFrameWidth; }
    virtual void setInFrameWidth(float v) { m_InFrameWidth = v; }
    virtual bool CenterVisible() const { return m_CenterVisible; }
    virtual void setCenterVisible(bool v) { m_CenterVisible = v; }
    virtual bool TianGridVisible() const { return m_TianGridVisible; }
    virtual void setTianGridVisible(bool v) { m_TianGridVisible = v; }
    virtual bool MiGridVisible() const { return m_MiGridVisible; }
    virtual void setMiGridVisible(bool v) { m_MiGridVisible = v; }
    virtual QList<float> HorReflineList() const { return m_HorReflineList; }
    virtual void setHorReflineList(const QList<float>& v) { m_HorReflineList = v; }
    virtual bool CopyRightLogoImageHidden() const { return m_CopyRightLogoImageHidden; }
    virtual void setCopyRightLogoImageHidden(bool v) { m_CopyRightLogoImageHidden = v; }
    virtual QString FontTableTitle() const { return m_FontTableTitle; }
    virtual void setFontTableTitle(const QString& v) { m_FontTableTitle = v; }
    // Filled only from replies; never sent to the service.
    virtual QString TemplateUrl() const { return m_TemplateUrl; }
    virtual void setTemplateUrl(const QString& v) { m_TemplateUrl = v; }

private:
    void registerFields();

#define SCRIBORA_TEMPLATE_MEMBER(name, kind) wire::TypeOf<wire::Kind::kind> m_##name{};
    SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_TEMPLATE_MEMBER)
#undef SCRIBORA_TEMPLATE_MEMBER
    QString m_TemplateUrl;
};
