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
        <translation>&amp;Открыть</translation>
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
        <translation>По&amp;грешность</translation>
    </message>
    <message>
        <source>The customer, the item, the conditions and the laboratory of the report</source>
        <translation>Заказчик, объект, условия и лаборатория для отчёта</translation>
    </message>
    <message>
        <source>The weighted fit could not be made: the new factors are the unweighted ones.</source>
        <translation>Взвешенную аппроксимацию выполнить не удалось: новые коэффициенты получены без весов.</translation>
    </message>
    <message>
        <source>No t std from the reference resistance in rows %1</source>
        <translation>Сопротивление эталона не даёт t эталона в строках %1</translation>
    </message>
    <message>
        <source>Kept in the history of %1</source>
        <translation>Сохранено в истории %1</translation>
    </message>
    <message>
        <source>The calibration could not be kept in the history %1.</source>
        <translation>Не удалось сохранить калибровку в истории %1.</translation>
    </message>
    <message>
        <source>The file beside it with the reference, uncertainties and report texts could not be read; the table is loaded without them.</source>
        <translation>Не удалось прочитать файл рядом с ним (эталон, неопределённости, данные отчёта); таблица загружена без них.</translation>
    </message>
    <message>
        <source>The reference, uncertainties and report texts could not be saved to %1.</source>
        <translation>Не удалось сохранить эталон, неопределённости и данные отчёта в %1.</translation>
    </message>
    <message>
        <source>Report %1 written</source>
        <translation>Отчёт %1 записан</translation>
    </message>
    <message>
        <source>Re&amp;port...</source>
        <translation>От&amp;чёт...</translation>
    </message>
    <message>
        <source>O&amp;ld factors</source>
        <translation>Старые &amp;коэффициенты</translation>
    </message>
    <message>
        <source>Temperat&amp;ure</source>
        <translation>Т&amp;емпература</translation>
    </message>
    <message>
        <source>Resis&amp;tance</source>
        <translation>&amp;Сопротивление</translation>
    </message>
    <message>
        <source>Report &amp;details...</source>
        <translation>&amp;Данные отчёта...</translation>
    </message>
</context>
<context>
    <name>CertificateDialog</name>
    <message>
        <source>Dates are written yyyy-mm-dd.</source>
        <translation>Даты записываются в виде гггг-мм-дд.</translation>
    </message>
    <message>
        <source>The table&apos;s step is a number of °C above 0.</source>
        <translation>Шаг таблицы — число °C больше 0.</translation>
    </message>
    <message>
        <source>Report details</source>
        <translation>Данные отчёта</translation>
    </message>
    <message>
        <source>the next free number</source>
        <translation>следующий свободный номер</translation>
    </message>
    <message>
        <source>the selected thermometer</source>
        <translation>выбранный термометр</translation>
    </message>
    <message>
        <source>yyyy-mm-dd; empty: the day of the report</source>
        <translation>гггг-мм-дд; пусто: день отчёта</translation>
    </message>
    <message>
        <source>chosen from the range</source>
        <translation>по диапазону</translation>
    </message>
    <message>
        <source>bath, ambient temperature, humidity</source>
        <translation>термостат, температура воздуха, влажность</translation>
    </message>
    <message>
        <source>Report &amp;number</source>
        <translation>Номер &amp;отчёта</translation>
    </message>
    <message>
        <source>C&amp;ustomer</source>
        <translation>&amp;Заказчик</translation>
    </message>
    <message>
        <source>&amp;Customer&apos;s address</source>
        <translation>&amp;Адрес заказчика</translation>
    </message>
    <message>
        <source>&amp;Sensor type</source>
        <translation>&amp;Тип датчика</translation>
    </message>
    <message>
        <source>S&amp;ensor serial number</source>
        <translation>Заводской &amp;номер датчика</translation>
    </message>
    <message>
        <source>&amp;Readout serial number</source>
        <translation>Заводской номер &amp;измерителя</translation>
    </message>
    <message>
        <source>C&amp;hannel</source>
        <translation>&amp;Канал</translation>
    </message>
    <message>
        <source>Cond&amp;itions</source>
        <translation>У&amp;словия</translation>
    </message>
    <message>
        <source>&amp;Date of calibration</source>
        <translation>&amp;Дата калибровки</translation>
    </message>
    <message>
        <source>Per&amp;formed by</source>
        <translation>&amp;Выполнил</translation>
    </message>
    <message>
        <source>Approved &amp;by</source>
        <translation>&amp;Утвердил</translation>
    </message>
    <message>
        <source>Re&amp;marks</source>
        <translation>П&amp;римечания</translation>
    </message>
    <message>
        <source>R-&amp;T table step, °C</source>
        <translation>&amp;Шаг таблицы R-t, °C</translation>
    </message>
    <message>
        <source>Lab&amp;oratory</source>
        <translation>Ла&amp;боратория</translation>
    </message>
    <message>
        <source>&amp;Laboratory&apos;s address</source>
        <translation>Адрес &amp;лаборатории</translation>
    </message>
    <message>
        <source>&amp;Accreditation</source>
        <translation>Аккр&amp;едитация</translation>
    </message>
    <message>
        <source>Report number &amp;prefix</source>
        <translation>&amp;Префикс номера отчёта</translation>
    </message>
</context>
<context>
    <name>LabPanel</name>
    <message>
        <source>none: t std as entered</source>
        <translation>нет: t эталона как введено</translation>
    </message>
    <message>
        <source> (not registered)</source>
        <translation> (нет в реестре)</translation>
    </message>
    <message>
        <source>value</source>
        <translation>значение</translation>
    </message>
    <message>
        <source>u</source>
        <translation>u</translation>
    </message>
    <message>
        <source>not fitted</source>
        <translation>не подбирался</translation>
    </message>
    <message>
        <source>Correlations:</source>
        <translation>Корреляции:</translation>
    </message>
    <message>
        <source>Degrees of freedom: %1; χ² = %2 (95 % limit %3)</source>
        <translation>Степеней свободы: %1; χ² = %2 (граница 95 %: %3)</translation>
    </message>
    <message>
        <source>Expanded uncertainty of an interpolated temperature (k = 2)</source>
        <translation>Расширенная неопределённость интерполированной температуры (k = 2)</translation>
    </message>
    <message>
        <source>t, °C</source>
        <translation>t, °C</translation>
    </message>
    <message>
        <source>U, mK</source>
        <translation>U, мК</translation>
    </message>
    <message>
        <source>beyond the points</source>
        <translation>вне точек</translation>
    </message>
    <message>
        <source>No warnings.</source>
        <translation>Предупреждений нет.</translation>
    </message>
    <message>
        <source>The reference channel&apos;s standard: t std from its resistance through its certificate</source>
        <translation>Эталон на опорном канале: t эталона по его сопротивлению и свидетельству</translation>
    </message>
    <message>
        <source>Edit the register of reference standards</source>
        <translation>Изменить реестр эталонов</translation>
    </message>
    <message>
        <source>The sensor&apos;s calibrations are kept under this ID</source>
        <translation>Калибровки датчика хранятся под этим идентификатором</translation>
    </message>
    <message>
        <source>Callendar-van Dusen</source>
        <translation>Каллендар-Ван Дюзен</translation>
    </message>
    <message>
        <source>CVD: R0, A, B only (points at or above 0 °C)</source>
        <translation>КВД: только R0, A, B (точки от 0 °C и выше)</translation>
    </message>
    <message>
        <source>ITS-90 (SPRT)</source>
        <translation>МТШ-90 (ЭТС)</translation>
    </message>
    <message>
        <source>The fit weighted by the points&apos; uncertainties gives the new factors</source>
        <translation>Новые коэффициенты дают аппроксимацию с весами по неопределённостям точек</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>не проверять</translation>
    </message>
    <message>
        <source>wire-wound</source>
        <translation>проволочный</translation>
    </message>
    <message>
        <source>film</source>
        <translation>плёночный</translation>
    </message>
    <message>
        <source>R ref, Ω</source>
        <translation>R эталона, Ом</translation>
    </message>
    <message>
        <source>u stretch, mK</source>
        <translation>u участка, мК</translation>
    </message>
    <message>
        <source>u readout, mK</source>
        <translation>u измерителя, мК</translation>
    </message>
    <message>
        <source>u std, mK</source>
        <translation>u эталона, мК</translation>
    </message>
    <message>
        <source>u, mK</source>
        <translation>u, мК</translation>
    </message>
    <message>
        <source>Δ, mK</source>
        <translation>Δ, мК</translation>
    </message>
    <message>
        <source>Δ/u</source>
        <translation>Δ/u</translation>
    </message>
    <message>
        <source>Reference and model</source>
        <translation>Эталон и модель</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>Точки</translation>
    </message>
    <message>
        <source>Uncertainty</source>
        <translation>Неопределённость</translation>
    </message>
    <message>
        <source>Checks</source>
        <translation>Проверки</translation>
    </message>
    <message>
        <source>History</source>
        <translation>История</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Калибровка</translation>
    </message>
    <message>
        <source>R0, Ω</source>
        <translation>R0, Ом</translation>
    </message>
    <message>
        <source>R0 drift, mK</source>
        <translation>Дрейф R0, мК</translation>
    </message>
    <message>
        <source>since the last, mK</source>
        <translation>с прошлой, мК</translation>
    </message>
    <message>
        <source>&amp;Reference standard</source>
        <translation>&amp;Эталон</translation>
    </message>
    <message>
        <source>St&amp;andards...</source>
        <translation>Эт&amp;алоны...</translation>
    </message>
    <message>
        <source>Sensor &amp;ID</source>
        <translation>&amp;Идентификатор датчика</translation>
    </message>
    <message>
        <source>&amp;Model</source>
        <translation>&amp;Модель</translation>
    </message>
    <message>
        <source>Wei&amp;ghted fit</source>
        <translation>&amp;Взвешенная аппроксимация</translation>
    </message>
    <message>
        <source>Su&amp;brange</source>
        <translation>&amp;Поддиапазон</translation>
    </message>
    <message>
        <source>R(TP&amp;W), Ω</source>
        <translation>R(&amp;ТТВ), Ом</translation>
    </message>
    <message>
        <source>Coe&amp;fficients</source>
        <translation>Коэ&amp;ффициенты</translation>
    </message>
    <message>
        <source>IEC &amp;60751 class</source>
        <translation>Класс МЭК &amp;60751</translation>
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
