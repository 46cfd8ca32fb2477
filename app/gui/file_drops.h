// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged from a file manager onto the main window or the calculator: a .qev or .csv
// file opens as the recording (as Open would, asking first about unsaved data), a .clb file
// in the calculator. Other files are refused while they are dragged, and so is a data file
// while recording (Open is disabled then).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

// What a drag carries that the program opens: the first data file and the first calibration
// file among its local files (either may be empty).
struct DroppedFiles
{
    QString dataFile;
    QString calibrationFile;
    bool empty() const { return dataFile.isEmpty() && calibrationFile.isEmpty(); }
};
DroppedFiles droppedFiles(const QMimeData* data);

class FileDrops final : public QObject
{
    Q_OBJECT

public:
    using Open = std::function<void(const QString&)>;

    // `openData` opens a .qev or .csv file, `openCalibration` a .clb file; `dataAllowed`
    // says whether a data file may be opened now. They run after the drop has ended (from the
    // event loop), so that the questions they ask never hold up the file manager.
    FileDrops(Open openData, Open openCalibration, std::function<bool()> dataAllowed,
              QObject* parent = nullptr);

    // Takes the drops of `window` (and of its children that take none themselves).
    void watch(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What of `data` may be opened now.
    DroppedFiles acceptable(const QMimeData* data) const;

    Open openData_;
    Open openCalibration_;
    std::function<bool()> dataAllowed_;
};
