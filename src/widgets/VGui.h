#pragma once
// The parameter field: one row of widgets built from one parameter descriptor (caption, value
// widget of one of six kinds, arrow buttons, keyboard and enter buttons), which shows, checks,
// clamps and steps its value. The value lives in the shared variable `updateVar`; the widgets
// follow it.
//
// Every operation touches widgets, so it runs on the GUI thread. entryEval and
// resetValChanged may be called from a worker (the download evaluates every program field after
// loading it): they then run on the GUI thread through the GUI bridge while the worker waits.

#include "widgets/Keyboard.h"
#include "core/FieldRules.h"
#include "core/ParamDesc.h"
#include "core/TkVar.h"
#include "widgets/TkWidgets.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

class vgui_GuiElement {
public:
    // Builds the field's widgets into parentFrame's grid at `row`, from column `col` on.
    // toplevelWdg is the window next to which the on-screen keyboard opens (or null).
    // Throws std::runtime_error when an image cannot be read or the descriptor lacks
    // `updateVar` (unless caption-only) or `wdgContent` (for "Entry" and "SelectH"); widgets
    // built before the failure stay in parentFrame.
    vgui_GuiElement(QWidget *parentFrame, int row, int col, const ParamDesc &guiElementDict,
                    QWidget *toplevelWdg = nullptr);
    ~vgui_GuiElement();

    vgui_GuiElement(const vgui_GuiElement &) = delete;
    vgui_GuiElement &operator=(const vgui_GuiElement &) = delete;

    // Keyboard pop-up
    void closeWidgetKeyboard();            // Esc and the window's close box: restore, evaluate
    void closeWidgetKeyboardWithEval();    // Ok: keep (an empty text restores), evaluate
    void toggleWidgetKeyboardUpperCase();  // SHIFT of the QWERTY keyboard
    void openWidgetKeyboard();             // returns as soon as the pop-up is shown

    // Widget state, as the forms' rules ask
    void disableElementWidgets();
    void enableElementWidgets();
    void forgetElementWidgets();

    // Change tracking
    bool getValChanged();
    void setValChanged();
    void resetValChanged();
    void getCurrVal(const tk::Event *event = nullptr);

    // Validation and stepping
    bool validateNumStr() const;
    // Whether the field shows the default that its evaluation or an arrow put back in place of
    // a text that was no number, and nothing else has been written into it since.
    bool showsDefaultPutBack() const;
    void btnDecCb();
    void btnIncCb();
    void entryEval();
    void entryEvalOnReturn(const tk::Event &event);

    // ---- attributes (read and, for the limits, written by the forms) ----
    QWidget *topLevel = nullptr;
    QPointer<QWidget> parentFrame;
    int rowPos = 0;
    int colPos = 0;

    QString wdgName;
    QString labelTxt;
    bool withLabel = false;
    bool onlyLabel = false;
    QString bgLabel;
    QString fgLabel;
    QString fontLabel;
    int labelWidth = 15;
    QString labelRelief;
    QString labelAnchor;
    int borderWidthLabel = 1;
    int padXLabel = 1;
    int padYLabel = 1;
    int colSpanLabel = 1;
    int rowSpanLabel = 1;

    std::optional<QString> widgetType;      // none for a caption-only field
    std::optional<QString> widgetContent;   // "Entry" and "SelectH" fields only
    QString bgWdg;
    QString fgWdg;
    QString fontWdg;
    int widthWdg = 15;
    int heightWdg = 15;
    QString reliefWdg;
    int borderWidthWdg = 1;
    int padXWdg = 1;
    int padYWdg = 1;
    int colSpanWdg = 1;
    int rowSpanWdg = 1;
    QString activeBgWdg;
    QString activeFgWdg;
    QString disabledBg;
    std::optional<QPixmap> imageWdg;
    QString txtWdg;

    QString btnsBg;
    QString btnsActBg;
    int btnsWidth = 20;
    int btnsHeight = 18;
    int btnEnterWidth = 34;
    std::optional<int> withKeyboard;
    bool withEnter = false;
    int NoDefaultCB = 0;

    TkVarPtr updateVar;                     // null for a caption-only field
    ParamValue default_;                    // the descriptor's `default`
    std::shared_ptr<QStringList> opts;
    std::optional<ParamValue> minVal;
    std::optional<ParamValue> maxVal;
    TkVarPtr minUpdateVar;
    TkVarPtr maxUpdateVar;
    ParamValue lowerLimitStep;
    ParamValue upperLimitStep;
    ParamValue step;
    int decVals = 1;
    std::shared_ptr<AfterEvalCallback> afterEvalCB;
    ParamValue multiplier;
    // Set by a form whose numbers are compared in another unit than they show in: the scale
    // and limits in force now, or null for the plain limits above.
    std::function<std::shared_ptr<const fieldrules_Scale>()> scaleOf;
    // Set by a form for a number that must not be clamped (a passcode the user has to
    // remember): a number outside the limits is refused with an error box of this text, and
    // the field goes back to heldText.
    std::optional<QString> refusalText;
    // The number such a field goes back to: the form sets it when it shows a value, and every
    // evaluation that leaves the field a number keeps that number.
    QString heldText;

    TkVarPtr labelTxtVar;
    QPixmap prevArrow;
    QPixmap nextArrow;
    QPixmap enterImg;
    QPixmap keyboardImg;

    bool valChanged = false;
    ParamValue currVal;                     // the number 0 until a text is taken

    QPointer<TkLabel> Label;
    QPointer<QWidget> widget;
    QPointer<QWidget> container;
    QPointer<TkButton> btnDec;
    QPointer<TkButton> btnInc;
    QPointer<TkButton> btnKeyboard;
    QPointer<TkButton> btnEnter;

    // Set by each opening of the keyboard pop-up; kept after it closes.
    QString keyboardInitValStr;
    QPointer<QWidget> popup;
    std::unique_ptr<keyboard_KeyBoard> keyboard;

private:
    void buildCaption();
    void buildEntry();
    void buildSelectH();
    void buildOtherKind(const QString &kind);
    void buildKeyboardAndEnter(bool enterAfterGap);
    TkButton *makeFieldButton(QWidget *parent, const QPixmap &image, int width);
    void bindValueWidget(QWidget *w, bool keyReleaseEvaluates);
    void styleValueWidget(QWidget *w);
    void followVar(QWidget *w);

    void evalOnGuiThread();
    void stepValue(bool up);
    void destroyPopup();
    fieldrules_Rules rules() const;

    bool evaluating_ = false;   // entryEval is running (its error box may be open)
    // The generation of updateVar at which the default was put back (showsDefaultPutBack).
    std::optional<std::uint64_t> defaultPutBackAt_;
    void noteOutcome(const fieldrules_Outcome &out, bool defaultBefore, const QString &textBefore);
};
