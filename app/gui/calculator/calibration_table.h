// SPDX-License-Identifier: GPL-3.0-or-later
// The calculator's table of calibration points ("Grid"): rows 1..25, columns 1..4 as the
// calibration sheet numbers them (the exclusion mark, t std, the reading, Δ); the row numbers
// are the vertical header and the two-line column titles the horizontal one.
//
// Editing: a double click, a typed character or Enter opens a cell's editor (never in
// column 1), Enter closes it. Outside the editor: Ctrl+V / Shift+Insert paste, Ctrl+C /
// Ctrl+Insert copy, Home / End go to column 1 / 4 (with Ctrl also to row 1 / 25), Ctrl+A
// selects the whole table, Backspace / Delete empty the selection; a click on column 1 or
// Space there toggles the row's exclusion. Cells hold text, unchecked.
#pragma once

#include <QString>
#include <QTableWidget>

class CalibrationTable final : public QTableWidget
{
    Q_OBJECT

public:
    static constexpr int rows = 25;
    static constexpr int columns = 4;
    static constexpr int excludedColumn = 1;
    static constexpr int errorColumn = 4;
    // A multi-cell selection's background: RGB 216, 228, 248.
    static const QColor selectionColor;

    explicit CalibrationTable(QWidget* parent = nullptr);

    // Cells by the sheet's numbering: row 1..25, column 1..4.
    QString text(int row, int column) const;
    void setText(int row, int column, const QString& text);
    bool isExcluded(int row) const;
    void toggleExcluded(int row);
    // Makes (row, column) the current and only selected cell.
    void goTo(int row, int column);
    // The current cell, by the sheet's numbering.
    int currentRowNumber() const { return currentRow() + 1; }
    int currentColumnNumber() const { return currentColumn() + 1; }

    // Tab-separated cells of the selection, each row ended by CR LF (also the last).
    QString selectionText() const;
    // Pastes `text` at the selection's top-left cell when it lies in column 2 or 3: one line per
    // row (ended by CR, an LF right after it skipped; text after the last CR is dropped),
    // Tab-separated fields into the columns from there on, up to column 3 and row 25.
    void pasteText(const QString& text);
    void copyToClipboard() const;
    void pasteFromClipboard();
    // Empties every cell of the selection (exclusion marks and errors included).
    void clearSelectedCells();

    // Column 3's title: "T QEV" over "°C", or "R QEV" over IDS_1 "Ohm". Also refreshes the
    // translated titles.
    void setTemperatureSource(bool temperature);
    // Columns 2 and 3 share what the table's width leaves after the others (done once, when
    // the window is first laid out).
    void fitColumnWidths();

    // A cell's editor is open.
    bool editing() const { return state() == EditingState; }
    // The selection covers more than one cell (its cells are then drawn light blue).
    bool multiCellSelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The selection's rectangle (or the current cell when nothing is selected), 0-based.
    QTableWidgetSelectionRange selectionRange() const;
    void updateTitles();

    bool temperatureSource_ = true;
};
