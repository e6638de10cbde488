// The sequence editor's barcode keyboard: an on-screen QWERTY keyboard in a modal pop-up
// "Enter Barcode" that edits the barcode entry's text directly.

#include "sequences/gui/SeqsGui.h"
#include "widgets/KeyboardWindow.h"

#include "core/Guarded.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>

namespace {

// Python's str.islower(): at least one cased letter and no upper-case one.
bool isLowerText(const QString &text)
{
    bool cased = false;
    for (const QChar c : text) {
        if (c.isUpper() || c.isTitleCase())
            return false;
        if (c.isLower())
            cased = true;
    }
    return cased;
}

} // namespace

void seqs_SeqsGui::openBarcodePopup()
{
    auto *popup = new KeyboardWindow("closing the barcode keyboard");
    barcodeEntryPopup = popup;
    tk::gridOf(popup)->setSizeConstraint(QLayout::SetFixedSize);   // not resizable
    popup->onCloseRequest = [this] { closeBarCodePopup(); };
    popup->setWindowModality(Qt::ApplicationModal);

    barcodeKeyboard = std::make_unique<keyboard_KeyBoard>(
        popup, keyboard_QWERTY, QStringLiteral("Text"), barcodeEntry->updateVar);
    // Typing into the keyboard's own line takes the same characters as the barcode entry.
    if (barcodeKeyboard->entry)
        barcodeKeyboard->entry->setValidator(seqs_newBarcodeValidator(barcodeKeyboard->entry));
    popup->setWindowTitle(QStringLiteral("Enter Barcode"));

    auto &rows = barcodeKeyboard->rows;
    if (rows.size() > std::size_t(keyboard_QWERTY_SPECIAL_CHARS_ROW_IND)) {
        auto &special = rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
        special[keyboard_OK_QWERTY_IND]->command = [this] { closeBarCodePopup(); };
        special[keyboard_ESC_QWERTY_IND]->command = [this] { closeBarCodePopup(); };
        rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND]->command =
            [this] { barcodeToggleUpperCase(); };
    }

    if (topLevel)
        tk::placeWindow(popup, tk::framePosition(topLevel) + QPoint(20, 20), topLevel);
    popup->show();
}

void seqs_SeqsGui::closeBarCodePopup()
{
    // The text stays as typed: nothing is restored, evaluated or cut here.
    if (auto *popup = dynamic_cast<KeyboardWindow *>(barcodeEntryPopup.data())) {
        popup->closing = true;
        popup->hide();          // ends its modality at once
        popup->deleteLater();   // a key of the pop-up may be running this
    }
}

void seqs_SeqsGui::barcodeToggleUpperCase()
{
    if (!barcodeKeyboard)
        return;
    auto &rows = barcodeKeyboard->rows;
    // Every row but the last (DEL, SPACE, OK, ESC); SHIFT itself flips with the letters.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        for (const auto &key : rows[r])
            key->setChar(isLowerText(key->char_) ? key->char_.toUpper() : key->char_.toLower());
}
