<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ChartPage</name>
    <message>
        <source>Start/Stop record (Ctrl+R)</source>
        <translation>Начать/остановить запись (Ctrl+R)</translation>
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
        <source>Auto scaling</source>
        <translation>Автоматический масштаб</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Width of the time frame</source>
        <translation>Ширина интервала времени</translation>
    </message>
    <message>
        <source>Keep a channel in view</source>
        <translation>Держать канал в поле зрения</translation>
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
        <source>Back to the view before the zoom (double-click, Esc)</source>
        <translation>Вернуть вид до увеличения (двойной щелчок, Esc)</translation>
    </message>
    <message>
        <source>
 - drag a rectangle to zoom in; double-click or Esc to undo the zoom.</source>
        <translation>
 - обведите прямоугольник, чтобы увеличить; двойной щелчок или Esc отменяет увеличение.</translation>
    </message>
    <message>
        <source>Stable stretches of the recording, for the calculator</source>
        <translation>Стабильные участки записи для калькулятора</translation>
    </message>
    <message>
        <source>&amp;5 minutes</source>
        <translation>&amp;5 минут</translation>
    </message>
    <message>
        <source>15 &amp;minutes</source>
        <translation>15 &amp;минут</translation>
    </message>
    <message>
        <source>&amp;30 minutes</source>
        <translation>&amp;30 минут</translation>
    </message>
    <message>
        <source>&amp;1 hour</source>
        <translation>&amp;1 час</translation>
    </message>
    <message>
        <source>&amp;2 hours</source>
        <translation>&amp;2 часа</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Очистить</translation>
    </message>
    <message>
        <source>A&amp;uto</source>
        <translation>&amp;Авто</translation>
    </message>
    <message>
        <source>Fr&amp;ame</source>
        <translation>И&amp;нтервал</translation>
    </message>
    <message>
        <source>&amp;Trace</source>
        <translation>Сле&amp;жение</translation>
    </message>
    <message>
        <source>Whole &amp;plot</source>
        <translation>Весь &amp;график</translation>
    </message>
    <message>
        <source>&amp;Stretches</source>
        <translation>У&amp;частки</translation>
    </message>
    <message>
        <source>Reset &amp;zoom</source>
        <translation>С&amp;бросить увеличение</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>Файл: %1</translation>
    </message>
    <message>
        <source>unsaved</source>
        <translation>не сохранён</translation>
    </message>
    <message>
        <source>Thermometer: %1</source>
        <translation>Термометр: %1</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>неизвестен</translation>
    </message>
    <message>
        <source>Recorded: %1</source>
        <translation>Начало записи: %1</translation>
    </message>
    <message>
        <source>Printed: %1</source>
        <translation>Напечатано: %1</translation>
    </message>
    <message>
        <source>Thermometers: %1</source>
        <translation>Термометры: %1</translation>
    </message>
    <message>
        <source>The cursors&apos; times and each shown channel&apos;s change from cursor A to cursor B</source>
        <translation>Время курсоров и изменение каждого показанного канала от курсора A до курсора B</translation>
    </message>
    <message>
        <source>C&amp;ursors</source>
        <translation>К&amp;урсоры</translation>
    </message>
    <message>
        <source>Two cursors on the chart: drag them; Δt and each channel&apos;s change between them</source>
        <translation>Два курсора на графике: перетаскивайте их; Δt и изменение каждого канала между ними</translation>
    </message>
    <message>
        <source>Save c&amp;hart as...</source>
        <translation>Сохранить &amp;график как...</translation>
    </message>
    <message>
        <source>The chart as a PNG, SVG or PDF file of a chosen size, with the printout&apos;s title line</source>
        <translation>График в файл PNG, SVG или PDF выбранного размера, со строкой заголовка, как при печати</translation>
    </message>
    <message>
        <source>Statistics st&amp;rip</source>
        <translation>Полоса с&amp;татистики</translation>
    </message>
    <message>
        <source>Mean, deviation, extremes and drift of each channel shown, under the chart</source>
        <translation>Среднее, отклонение, крайние значения и дрейф каждого показанного канала под графиком</translation>
    </message>
    <message>
        <source>mΩ</source>
        <translation>мОм</translation>
    </message>
    <message>
        <source>m°F</source>
        <translation>м°F</translation>
    </message>
    <message>
        <source>mK</source>
        <translation>мК</translation>
    </message>
    <message>
        <source>Ω</source>
        <translation>Ом</translation>
    </message>
    <message>
        <source>Temperature, %1</source>
        <translation>Температура, %1</translation>
    </message>
    <message>
        <source>Resistance, %1</source>
        <translation>Сопротивление, %1</translation>
    </message>
    <message>
        <source>Difference %1, %2</source>
        <translation>Разность %1, %2</translation>
    </message>
    <message>
        <source>Difference %1 (%2): no value</source>
        <translation>Разность %1 (%2): нет значения</translation>
    </message>
    <message>
        <source>Difference %1: %2 %3</source>
        <translation>Разность %1: %2 %3</translation>
    </message>
    <message>
        <source>Channel %1 temperature (%2): no value</source>
        <translation>Канал %1, температура (%2): нет значения</translation>
    </message>
    <message>
        <source>Channel %1 temperature: %2 %3</source>
        <translation>Канал %1, температура: %2 %3</translation>
    </message>
    <message>
        <source>Channel %1 resistance (%2): no value</source>
        <translation>Канал %1, сопротивление (%2): нет значения</translation>
    </message>
    <message>
        <source>Channel %1 resistance: %2 %3</source>
        <translation>Канал %1, сопротивление: %2 %3</translation>
    </message>
    <message>
        <source>Between the cursors, %1 to %2</source>
        <translation>Между курсорами, с %1 до %2</translation>
    </message>
    <message>
        <source>In view, %1 to %2</source>
        <translation>На экране, с %1 до %2</translation>
    </message>
    <message>
        <source>Save chart</source>
        <translation>Сохранить график</translation>
    </message>
    <message>
        <source>PNG images (*.png);;SVG drawings (*.svg);;PDF documents (*.pdf)</source>
        <translation>Изображения PNG (*.png);;Рисунки SVG (*.svg);;Документы PDF (*.pdf)</translation>
    </message>
    <message>
        <source>The chart could not be saved:
%1</source>
        <translation>Не удалось сохранить график:
%1</translation>
    </message>
    <message>
        <source>The size is empty.</source>
        <translation>Размер пустой.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Не удалось записать файл.</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Тревога</translation>
    </message>
</context>
<context>
    <name>StatisticsStrip</name>
    <message>
        <source>Channel</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>n</source>
        <translation>n</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>Std. dev.</source>
        <translation>Ст. откл.</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Мин.</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Макс.</translation>
    </message>
    <message>
        <source>Drift /min</source>
        <translation>Дрейф /мин</translation>
    </message>
    <message>
        <source>Statistics of the channels shown</source>
        <translation>Статистика показанных каналов</translation>
    </message>
    <message>
        <source>Mean, standard deviation, smallest and largest value and drift per minute of each channel shown, over the visible time or between the cursors</source>
        <translation>Среднее, стандартное отклонение, наименьшее и наибольшее значение и дрейф в минуту каждого показанного канала за видимое время или между курсорами</translation>
    </message>
</context>
<context>
    <name>StretchesPanel</name>
    <message>
        <source>No stable stretch found.</source>
        <translation>Стабильных участков не найдено.</translation>
    </message>
    <message>
        <source>Stable stretches found: %1</source>
        <translation>Найдено стабильных участков: %1</translation>
    </message>
    <message>
        <source>The range chosen holds no reference temperature.</source>
        <translation>В выбранном интервале нет температуры эталона.</translation>
    </message>
    <message>
        <source>Stretch added by hand.</source>
        <translation>Участок добавлен вручную.</translation>
    </message>
    <message>
        <source>Tick the stretches to send to the calculator.</source>
        <translation>Отметьте участки, которые нужно передать в калькулятор.</translation>
    </message>
    <message>
        <source>The ticked stretches hold no values of the chosen channels.</source>
        <translation>На отмеченных участках нет значений выбранных каналов.</translation>
    </message>
    <message>
        <source>The calculator&apos;s table holds points.
Replace them with %1 points from the stable stretches?</source>
        <translation>В таблице калькулятора есть точки.
Заменить их %1 точками стабильных участков?</translation>
    </message>
    <message>
        <source>Points sent to the calculator: %1</source>
        <translation>Передано точек в калькулятор: %1</translation>
    </message>
    <message>
        <source> (the first %1 of %2: the table has no more rows)</source>
        <translation> (первые %1 из %2: больше строк в таблице нет)</translation>
    </message>
    <message>
        <source>; %1 stretches without values were left out</source>
        <translation>; пропущено участков без значений: %1</translation>
    </message>
    <message>
        <source>Made by hand</source>
        <translation>Задан вручную</translation>
    </message>
    <message>
        <source>Stable stretches</source>
        <translation>Стабильные участки</translation>
    </message>
    <message>
        <source>The channel of the reference thermometer: its temperature is the standard&apos;s</source>
        <translation>Канал эталонного термометра: его температура — эталонная</translation>
    </message>
    <message>
        <source>The channel of the thermometer being calibrated</source>
        <translation>Канал калибруемого термометра</translation>
    </message>
    <message>
        <source>Channel 1</source>
        <translation>Канал 1</translation>
    </message>
    <message>
        <source>Channel 2</source>
        <translation>Канал 2</translation>
    </message>
    <message>
        <source>The shortest time both temperatures must hold still</source>
        <translation>Наименьшее время, в течение которого обе температуры должны быть стабильны</translation>
    </message>
    <message>
        <source>The largest standard deviation within the time</source>
        <translation>Наибольшее стандартное отклонение за это время</translation>
    </message>
    <message>
        <source>The largest slope of a straight line through the time</source>
        <translation>Наибольший наклон прямой, проведённой через это время</translation>
    </message>
    <message>
        <source>Find where both temperatures hold still (Shift+drag on the chart adds a stretch by hand)</source>
        <translation>Найти, где обе температуры стабильны (Shift+перетаскивание на графике добавляет участок вручную)</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Начало</translation>
    </message>
    <message>
        <source>min</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>n</source>
        <translation>n</translation>
    </message>
    <message>
        <source>t ref, °C</source>
        <translation>t эт, °C</translation>
    </message>
    <message>
        <source>σ ref, mK</source>
        <translation>σ эт, мК</translation>
    </message>
    <message>
        <source>t test, °C</source>
        <translation>t пов, °C</translation>
    </message>
    <message>
        <source>R test, Ω</source>
        <translation>R пов, Ом</translation>
    </message>
    <message>
        <source>σ test, mK</source>
        <translation>σ пов, мК</translation>
    </message>
    <message>
        <source>The ticked stretches as calibration points, in time order</source>
        <translation>Отмеченные участки как точки калибровки, по порядку времени</translation>
    </message>
    <message>
        <source>Remove the selected stretches from the list</source>
        <translation>Удалить выбранные участки из списка</translation>
    </message>
    <message>
        <source>Searchin&amp;g...</source>
        <translation>По&amp;иск...</translation>
    </message>
    <message>
        <source>Find sta&amp;ble stretches</source>
        <translation>На&amp;йти стабильные участки</translation>
    </message>
    <message>
        <source>&amp;Reference</source>
        <translation>&amp;Эталон</translation>
    </message>
    <message>
        <source>U&amp;nder test</source>
        <translation>Повер&amp;яемый</translation>
    </message>
    <message>
        <source>At least, m&amp;in</source>
        <translation>Н&amp;е менее, мин</translation>
    </message>
    <message>
        <source>Deviation belo&amp;w, mK</source>
        <translation>СКО &amp;менее, мК</translation>
    </message>
    <message>
        <source>Drift below, m&amp;K/min</source>
        <translation>Д&amp;рейф менее, мК/мин</translation>
    </message>
    <message>
        <source>Send to &amp;calculator</source>
        <translation>В &amp;калькулятор</translation>
    </message>
    <message>
        <source>none: the reference&apos;s temperature</source>
        <translation>нет: температура опорного канала</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Эталон</translation>
    </message>
    <message>
        <source>The reference standard on the reference channel: t std from its resistance through its certificate</source>
        <translation>Эталон на опорном канале: t эталона по его сопротивлению и свидетельству</translation>
    </message>
    <message>
        <source>Standards...</source>
        <translation>Эта&amp;лоны...</translation>
    </message>
    <message>
        <source>t std, °C</source>
        <translation>t эталона, °C</translation>
    </message>
    <message>
        <source>Re&amp;move</source>
        <translation>У&amp;далить</translation>
    </message>
    <message>
        <source>%1: channel %2</source>
        <translation>%1: канал %2</translation>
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
    <message>
        <source>Recorded values</source>
        <translation>Записанные значения</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Отмена</translation>
    </message>
</context>
</TS>
