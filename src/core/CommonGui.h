#pragma once
// Colour names of every window, form and chart. Each holds a Tk colour name; tkColor() turns
// a Tk colour name into a colour with Tk 8.6's own values.

#include "core/ColourNames.h"

#include <QColor>
#include <QString>


// The Tk colour names the widgets fall back on, where no form names a colour.
namespace tkname {
inline const QString white = QStringLiteral("white");
inline const QString black = QStringLiteral("black");
inline const QString grey = QStringLiteral("grey");
inline const QString grey90 = QStringLiteral("grey90");
inline const QString lightgray = QStringLiteral("lightgray");
} // namespace tkname

// The colour of a Tk colour name (case-insensitive, as Tk reads them) or "#rrggbb" text.
// An unknown name gives an invalid QColor.
QColor tkColor(const QString &name);
inline QColor tkColor(const char *name) { return tkColor(QString::fromLatin1(name)); }

// A Tk colour name as a style sheet writes it ("#rrggbb"); an unknown name is passed on as it
// is, for Qt to read.
QString tkCssColor(const QString &name);
