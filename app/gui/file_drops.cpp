// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_drops.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

DroppedFiles droppedFiles(const QMimeData* data)
{
    DroppedFiles files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString name = url.toLocalFile();
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (files.dataFile.isEmpty() &&
            (suffix == QLatin1String("qev") || suffix == QLatin1String("csv")))
            files.dataFile = name;
        else if (files.calibrationFile.isEmpty() && suffix == QLatin1String("clb"))
            files.calibrationFile = name;
    }
    return files;
}

FileDrops::FileDrops(Open openData, Open openCalibration, std::function<bool()> dataAllowed,
                     QObject* parent)
    : QObject(parent),
      openData_(std::move(openData)),
      openCalibration_(std::move(openCalibration)),
      dataAllowed_(std::move(dataAllowed))
{
    setObjectName(QStringLiteral("FileDrops"));
}

void FileDrops::watch(QWidget* window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

DroppedFiles FileDrops::acceptable(const QMimeData* data) const
{
    DroppedFiles files = droppedFiles(data);
    if (!dataAllowed_()) files.dataFile.clear();
    return files;
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (acceptable(drag->mimeData()).empty())
                drag->ignore();
            else
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const DroppedFiles files = acceptable(drop->mimeData());
            if (files.empty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            QTimer::singleShot(0, this, [this, files] {
                if (!files.calibrationFile.isEmpty()) openCalibration_(files.calibrationFile);
                if (!files.dataFile.isEmpty() && dataAllowed_()) openData_(files.dataFile);
            });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}
