/*
 * Holds one text under a mutex and converts to and from numbers at the edges, so every setter ends
 * in set() and getInt() parses a copy taken by get(). The initial value does not count as a set:
 * generation() starts at 0.
 */
#include "core/TkVar.h"

#include "core/NumberText.h"

#include <cmath>

TkVar::TkVar(Type type, QString initial) : type_(type), value_(std::move(initial)) {}

std::shared_ptr<TkVar> TkVar::newString(const QString &initial)
{
    return std::make_shared<TkVar>(Type::String, initial);
}

std::shared_ptr<TkVar> TkVar::newInt(std::int64_t initial)
{
    return std::make_shared<TkVar>(Type::Int, QString::fromStdString(numtext::formatInt(initial)));
}

QString TkVar::get() const
{
    std::lock_guard lock(mutex_);
    return value_;
}

std::optional<std::int64_t> TkVar::getInt() const
{
    const std::string text = get().toStdString();
    if (auto whole = numtext::parseWhole(text))
        return whole->toInt64();
    if (auto real = numtext::parseReal(text)) {
        const double t = std::trunc(*real);
        // Checked before the cast, since converting an out-of-range double is undefined. "-2.9"
        // gives -2.
        if (numtext::fitsInt64(t))
            return static_cast<std::int64_t>(t);
    }
    return std::nullopt;
}

void TkVar::set(const QString &text)
{
    {
        std::lock_guard lock(mutex_);
        value_ = text;
        ++generation_;
    }
    // Emitted after the lock is released: the mutex is not recursive, so a directly connected slot
    // calling get() would otherwise deadlock.
    emit changed(text);
}

std::uint64_t TkVar::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

void TkVar::setInt(std::int64_t value)
{
    set(QString::fromStdString(numtext::formatInt(value)));
}

void TkVar::setDouble(double value)
{
    set(QString::fromStdString(numtext::formatDouble(value)));
}
