<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ChartPage</name>
    <message>
        <source>5 minutes</source>
        <translation>5 минут</translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation>15 минут</translation>
    </message>
    <message>
        <source>30 minutes</source>
        <translation>30 минут</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 час</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 часа</translation>
    </message>
    <message>
        <source>Start/Stop record (Ctrl+R)</source>
        <translation>Начать/остановить запись (Ctrl+R)</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Delete all recorded data</source>
        <translation>Удалить все записанные данные</translation>
    </message>
    <message>
        <source>Scale factor</source>
        <translation>Масштабный множитель</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Auto scaling</source>
        <translation>Автоматический масштаб</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Интервал</translation>
    </message>
    <message>
        <source>Width of the time frame</source>
        <translation>Ширина интервала времени</translation>
    </message>
    <message>
        <source>Trace</source>
        <translation>Слежение</translation>
    </message>
    <message>
        <source>Keep a channel in view</source>
        <translation>Держать канал в поле зрения</translation>
    </message>
    <message>
        <source>Whole plot</source>
        <translation>Весь график</translation>
    </message>
    <message>
        <source>View whole plot</source>
        <translation>Показать весь график</translation>
    </message>
    <message>
        <source>Scroll through the recording</source>
        <translation>Прокрутка записи</translation>
    </message>
    <message>
        <source>Reset zoom</source>
        <translation>Сбросить увеличение</translation>
    </message>
    <message>
        <source>Back to the view before the zoom (double-click, Esc)</source>
        <translation>Вернуть вид до увеличения (двойной щелчок, Esc)</translation>
    </message>
    <message>
        <source>
 - drag a rectangle to zoom in; double-click or Esc to undo the zoom.</source>
        <translation>
 - обведите прямоугольник, чтобы увеличить; двойной щелчок или Esc отменяет увеличение.</translation>
    </message>
</context>
<context>
    <name>ValuesView</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Выделить &amp;всё</translation>
    </message>
    <message>
        <source>Copying to the clipboard: %p%</source>
        <translation>Копирование в буфер обмена: %p%</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Stop copying (Esc); the clipboard stays as it was</source>
        <translation>Прервать копирование (Esc); буфер обмена останется прежним</translation>
    </message>
    <message>
        <source>The selection is too large for the clipboard, which takes at most %1 MiB of text: nothing was copied. Save or export the recording to take all of it elsewhere.</source>
        <translation>Выделение слишком велико для буфера обмена, который принимает не более %1 МиБ текста: ничего не скопировано. Чтобы перенести все строки, сохраните или экспортируйте запись.</translation>
    </message>
    <message>
        <source>The selection is too large for the clipboard, which takes at most %1 MiB of text: only its first %2 of %3 lines were copied. Save or export the recording to take all of them elsewhere.</source>
        <translation>Выделение слишком велико для буфера обмена, который принимает не более %1 МиБ текста: скопированы только первые %2 из %3 строк. Чтобы перенести все строки, сохраните или экспортируйте запись.</translation>
    </message>
</context>
</TS>
