/*
 * Resolves a colour name through one fixed table, and the style sheet form builds on that same
 * lookup, so painted and styled widgets agree.
 */
#include "CommonGui.h"

#include <QHash>

QColor tkColor(const QString &name)
{
    // Tk 8.6 values (grey and green are the web values since 8.6); QColor's SVG table differs
    // on some names and lacks others.
    static const QHash<QString, QRgb> table = {
        {QStringLiteral("steelblue"), 0x4682B4},   {QStringLiteral("white"), 0xFFFFFF},
        {QStringLiteral("grey"), 0x808080},        {QStringLiteral("gray"), 0x808080},
        {QStringLiteral("gray90"), 0xE5E5E5},      {QStringLiteral("grey90"), 0xE5E5E5},
        {QStringLiteral("red"), 0xFF0000},         {QStringLiteral("springgreen3"), 0x00CD66},
        {QStringLiteral("darkgreen"), 0x006400},   {QStringLiteral("darkgoldenrod1"), 0xFFB90F},
        {QStringLiteral("lightgray"), 0xD3D3D3},   {QStringLiteral("lightgrey"), 0xD3D3D3},
        {QStringLiteral("gainsboro"), 0xDCDCDC},   {QStringLiteral("black"), 0x000000},
        {QStringLiteral("whitesmoke"), 0xF5F5F5},  {QStringLiteral("darkorange"), 0xFF8C00},
        {QStringLiteral("green"), 0x008000},
    };
    // The table's keys are all lower case, so "SpringGreen3" must become "springgreen3" to find
    // 0x00CD66.
    const QString key = name.trimmed().toLower();
    // The entries have no alpha byte; fromRgb ignores alpha and gives an opaque colour.
    if (auto it = table.constFind(key); it != table.constEnd())
        return QColor::fromRgb(*it);
    // Only "#" text reaches QColor's parser, so a name missing from the table never silently takes
    // its SVG value.
    if (key.startsWith(QLatin1Char('#')))
        return QColor(key);
    return QColor();
}

QString tkCssColor(const QString &name)
{
    const QColor c = tkColor(name);
    return c.isValid() ? c.name() : name;
}
