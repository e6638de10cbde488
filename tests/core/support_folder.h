#pragma once
// A working folder of a test's own, where the fall-back files land.

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <utility>

// The working folder is `path` while this lives. With `images`, the program's images (imgs/ of
// the folder the test started in) are reached from there too, for a window opened meanwhile.
// `beforeLeaving` runs before the folder is left: a terminal stopped there writes no file of its
// own into the checkout, even when the test fails.
class InFolder {
public:
    explicit InFolder(const QString &path, bool images = false, std::function<void()> beforeLeaving = {})
        : saved_(QDir::currentPath()), beforeLeaving_(std::move(beforeLeaving))
    {
        if (images)
            QFile::link(QDir(saved_).filePath(QStringLiteral("imgs")), QDir(path).filePath(QStringLiteral("imgs")));
        QDir::setCurrent(path);
    }
    ~InFolder()
    {
        if (beforeLeaving_)
            beforeLeaving_();
        QDir::setCurrent(saved_);
    }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    QString saved_;
    std::function<void()> beforeLeaving_;
};
