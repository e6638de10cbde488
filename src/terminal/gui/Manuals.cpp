#include "terminal/gui/Manuals.h"

#include <QDir>
#include <QFileInfo>

#include "core/DialogService.h"

void tessel_OpenPDFfiles()
{
    for (const char *name : {TESSEL_MANUAL_CONTROLLER, TESSEL_MANUAL_SOFTWARE}) {
        // The desktop's opener hands a missing file over without complaint, so look first.
        const QFileInfo file(QDir::current(), QString::fromUtf8(name));
        if (!file.isFile() || !dialogs().openDocument(file.absoluteFilePath()))
            return;
    }
}
