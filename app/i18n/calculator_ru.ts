<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CalculatorWindow</name>
    <message>
        <source>Factors for Callendar-van Dusen equations</source>
        <translation>Коэффициенты уравнений Каллендара-Ван Дюзена</translation>
    </message>
    <message>
        <source>Mandatory if the source data is temperature</source>
        <translation>Обязательны, если исходные данные - температура</translation>
    </message>
    <message>
        <source>Read from channel</source>
        <translation>Взять из канала</translation>
    </message>
    <message>
        <source>Source data</source>
        <translation>Исходные данные</translation>
    </message>
    <message>
        <source>Write to channel</source>
        <translation>Записать в канал</translation>
    </message>
    <message>
        <source>Open calibration data</source>
        <translation>Открыть данные калибровки</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Save calibration data (Ctrl+S)</source>
        <translation>Сохранить данные калибровки (Ctrl+S)</translation>
    </message>
    <message>
        <source>Calculate factors and errors</source>
        <translation>Рассчитать коэффициенты и погрешности</translation>
    </message>
    <message>
        <source>Calculate errors only</source>
        <translation>Рассчитать только погрешности</translation>
    </message>
    <message>
        <source>Write a calibration report (PDF)</source>
        <translation>Записать отчёт о калибровке (PDF)</translation>
    </message>
    <message>
        <source>No factors could be fitted to these points.</source>
        <translation>По этим точкам не удалось подобрать коэффициенты.</translation>
    </message>
    <message>
        <source>The new factors give no temperature for the reading in row %1.</source>
        <translation>Новые коэффициенты не дают температуры для показания в строке %1.</translation>
    </message>
    <message>
        <source>Open calibration file</source>
        <translation>Открыть файл калибровки</translation>
    </message>
    <message>
        <source>Calibration files (*.clb);;All files (*)</source>
        <translation>Файлы калибровки (*.clb);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Save calibration to file</source>
        <translation>Сохранить калибровку в файл</translation>
    </message>
    <message>
        <source>The calibration data could not be saved to %1.</source>
        <translation>Не удалось сохранить данные калибровки в %1.</translation>
    </message>
    <message>
        <source>Save calibration report</source>
        <translation>Сохранить отчёт о калибровке</translation>
    </message>
    <message>
        <source>PDF files (*.pdf);;All files (*)</source>
        <translation>Файлы PDF (*.pdf);;Все файлы (*)</translation>
    </message>
    <message>
        <source>The report could not be saved to %1.</source>
        <translation>Не удалось сохранить отчёт в %1.</translation>
    </message>
    <message>
        <source>Available with the calibration page</source>
        <translation>Доступно вместе со страницей калибровки</translation>
    </message>
    <message>
        <source>Old &amp;factors</source>
        <translation>Старые &amp;коэффициенты</translation>
    </message>
    <message>
        <source>Old factors, R0</source>
        <translation>Старые коэффициенты, R0</translation>
    </message>
    <message>
        <source>Old factors, A</source>
        <translation>Старые коэффициенты, A</translation>
    </message>
    <message>
        <source>Old factors, B</source>
        <translation>Старые коэффициенты, B</translation>
    </message>
    <message>
        <source>Old factors, C</source>
        <translation>Старые коэффициенты, C</translation>
    </message>
    <message>
        <source>&amp;Temperature</source>
        <translation>Т&amp;емпература</translation>
    </message>
    <message>
        <source>&amp;Resistance</source>
        <translation>&amp;Сопротивление</translation>
    </message>
    <message>
        <source>Calibration points</source>
        <translation>Точки калибровки</translation>
    </message>
    <message>
        <source>&amp;New factors</source>
        <translation>&amp;Новые коэффициенты</translation>
    </message>
    <message>
        <source>New factors, R0</source>
        <translation>Новые коэффициенты, R0</translation>
    </message>
    <message>
        <source>New factors, A</source>
        <translation>Новые коэффициенты, A</translation>
    </message>
    <message>
        <source>New factors, B</source>
        <translation>Новые коэффициенты, B</translation>
    </message>
    <message>
        <source>New factors, C</source>
        <translation>Новые коэффициенты, C</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>О&amp;ткрыть</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>Со&amp;хранить</translation>
    </message>
    <message>
        <source>&amp;Calculate</source>
        <translation>&amp;Расчёт</translation>
    </message>
    <message>
        <source>&amp;Error</source>
        <translation>&amp;Погрешность</translation>
    </message>
    <message>
        <source>Re&amp;port...</source>
        <translation>&amp;Отчёт...</translation>
    </message>
</context>
<context>
    <name>CalibrationReport</name>
    <message>
        <source>Calibration report</source>
        <translation>Отчёт о калибровке</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Дата:</translation>
    </message>
    <message>
        <source>Thermometer:</source>
        <translation>Термометр:</translation>
    </message>
    <message>
        <source>not selected</source>
        <translation>не выбран</translation>
    </message>
    <message>
        <source>Source data:</source>
        <translation>Исходные данные:</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>Resistance</source>
        <translation>Сопротивление</translation>
    </message>
    <message>
        <source>Old factors</source>
        <translation>Старые коэффициенты</translation>
    </message>
    <message>
        <source>New factors</source>
        <translation>Новые коэффициенты</translation>
    </message>
    <message>
        <source>t std, °C</source>
        <translation>t эталона, °C</translation>
    </message>
    <message>
        <source>T QEV, °C</source>
        <translation>T QEV, °C</translation>
    </message>
    <message>
        <source>R QEV, Ohm</source>
        <translation>R QEV, Ом</translation>
    </message>
    <message>
        <source>Δ, °C</source>
        <translation>Δ, °C</translation>
    </message>
    <message>
        <source>excluded</source>
        <translation>исключена</translation>
    </message>
    <message>
        <source>Calibration report: Callendar-van Dusen factors</source>
        <translation>Отчёт о калибровке: коэффициенты Каллендара-Ван Дюзена</translation>
    </message>
</context>
<context>
    <name>ResidualPlot</name>
    <message>
        <source>t std, °C</source>
        <translation>t эталона, °C</translation>
    </message>
    <message>
        <source>Δ, °C</source>
        <translation>Δ, °C</translation>
    </message>
</context>
</TS>
