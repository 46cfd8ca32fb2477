<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CalibrationPage</name>
    <message>
        <source>Factors</source>
        <translation>Коэффициенты</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Прочитать</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Fill with default values</source>
        <translation>Заполнить стандартными значениями</translation>
    </message>
    <message>
        <source>The current values of the factors</source>
        <translation>Текущие значения коэффициентов</translation>
    </message>
    <message>
        <source>Read the current values of the factors</source>
        <translation>Прочитать текущие значения коэффициентов</translation>
    </message>
    <message>
        <source>Reset the current values of the factors</source>
        <translation>Сбросить текущие значения коэффициентов</translation>
    </message>
    <message>
        <source>Resistance at the point 1</source>
        <translation>Сопротивление в точке 1</translation>
    </message>
    <message>
        <source>Resistance at the point 2</source>
        <translation>Сопротивление в точке 2</translation>
    </message>
    <message>
        <source>Correct at the point 1</source>
        <translation>Коррекция в точке 1</translation>
    </message>
    <message>
        <source>Correct at the point 2</source>
        <translation>Коррекция в точке 2</translation>
    </message>
    <message>
        <source>Write the values before the last change back into the thermometer</source>
        <translation>Записать в термометр значения, бывшие до последнего изменения</translation>
    </message>
    <message>
        <source>The internal reference resistor will be corrected at point %1 against R%1 = %2 Ohm.</source>
        <translation>Внутренний опорный резистор будет скорректирован в точке %1 по R%1 = %2 Ом.</translation>
    </message>
    <message>
        <source>The correction of the internal reference resistor will be reset to k = %1, b = %2.</source>
        <translation>Коррекция внутреннего опорного резистора будет сброшена на k = %1, b = %2.</translation>
    </message>
    <message>
        <source>The correction of the internal reference resistor will be set back to k = %1, b = %2.</source>
        <translation>Коррекции внутреннего опорного резистора будут возвращены прежние значения k = %1, b = %2.</translation>
    </message>
    <message>
        <source>Now: k = %1, b = %2</source>
        <translation>Сейчас: k = %1, b = %2</translation>
    </message>
    <message>
        <source>Proceed?</source>
        <translation>Продолжить?</translation>
    </message>
    <message>
        <source>Before the last change: k = %1, b = %2</source>
        <translation>До последнего изменения: k = %1, b = %2</translation>
    </message>
    <message>
        <source>Channel &amp;1</source>
        <translation>Канал &amp;1</translation>
    </message>
    <message>
        <source>Channel 1, R0</source>
        <translation>Канал 1, R0</translation>
    </message>
    <message>
        <source>Channel 1, A</source>
        <translation>Канал 1, A</translation>
    </message>
    <message>
        <source>Channel 1, B</source>
        <translation>Канал 1, B</translation>
    </message>
    <message>
        <source>Channel 1, C</source>
        <translation>Канал 1, C</translation>
    </message>
    <message>
        <source>Channel &amp;2</source>
        <translation>Канал &amp;2</translation>
    </message>
    <message>
        <source>Channel 2, R0</source>
        <translation>Канал 2, R0</translation>
    </message>
    <message>
        <source>Channel 2, A</source>
        <translation>Канал 2, A</translation>
    </message>
    <message>
        <source>Channel 2, B</source>
        <translation>Канал 2, B</translation>
    </message>
    <message>
        <source>Channel 2, C</source>
        <translation>Канал 2, C</translation>
    </message>
    <message>
        <source>Factors &amp;calculation</source>
        <translation>&amp;Расчёт коэффициентов</translation>
    </message>
    <message>
        <source>&amp;Internal Rref correction</source>
        <translation>&amp;Коррекция внутреннего Rref</translation>
    </message>
    <message>
        <source>Rref correction, k</source>
        <translation>Коррекция Rref, k</translation>
    </message>
    <message>
        <source>Rref correction, b</source>
        <translation>Коррекция Rref, b</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>С&amp;бросить</translation>
    </message>
    <message>
        <source>&amp;Point 1</source>
        <translation>&amp;Точка 1</translation>
    </message>
    <message>
        <source>P&amp;oint 2</source>
        <translation>Т&amp;очка 2</translation>
    </message>
    <message>
        <source>&amp;Write back</source>
        <translation>В&amp;ернуть</translation>
    </message>
</context>
</TS>
