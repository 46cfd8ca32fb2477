<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CalibrationReport</name>
    <message>
        <source>t std, °C</source>
        <translation>t эталона, °C</translation>
    </message>
    <message>
        <source>Δ, mK</source>
        <translation>Δ, мК</translation>
    </message>
    <message>
        <source>conforms</source>
        <translation>соответствует</translation>
    </message>
    <message>
        <source>does not conform</source>
        <translation>не соответствует</translation>
    </message>
    <message>
        <source>no statement</source>
        <translation>без заключения</translation>
    </message>
    <message>
        <source>outside the class&apos;s range</source>
        <translation>вне диапазона класса</translation>
    </message>
    <message>
        <source>from the points&apos; uncertainties, widened where the residuals scatter more (chi-squared above its degrees of freedom)</source>
        <translation>по неопределённостям точек, увеличенным, если остатки рассеяны больше (χ² выше числа степеней свободы)</translation>
    </message>
    <message>
        <source>the points leave no degrees of freedom: the residuals cannot give an uncertainty; from the points&apos; own uncertainties alone</source>
        <translation>у точек нет степеней свободы: остатки не дают неопределённости; только по собственным неопределённостям точек</translation>
    </message>
    <message>
        <source>from the scatter of the residuals (the points have no uncertainties)</source>
        <translation>по рассеянию остатков (у точек нет неопределённостей)</translation>
    </message>
    <message>
        <source>none can be given: no point uncertainties and no degrees of freedom</source>
        <translation>указать нельзя: нет неопределённостей точек и степеней свободы</translation>
    </message>
    <message>
        <source>Rows %1: the resistance is not above 0 Ω.</source>
        <translation>Строки %1: сопротивление не больше 0 Ом.</translation>
    </message>
    <message>
        <source>Rows %1: t std lies outside −200…850 °C.</source>
        <translation>Строки %1: t эталона вне диапазона −200…850 °C.</translation>
    </message>
    <message>
        <source>Rows %1: several points at one temperature (%2 °C).</source>
        <translation>Строки %1: несколько точек при одной температуре (%2 °C).</translation>
    </message>
    <message>
        <source>C is fitted from points just below 0 °C only (rows %1, the lowest %2 °C): C is barely determined. Add a point below −20 °C or exclude these.</source>
        <translation>C подбирается только по точкам чуть ниже 0 °C (строки %1, самая низкая %2 °C): C почти не определена. Добавьте точку ниже −20 °C или исключите эти.</translation>
    </message>
    <message>
        <source>The reference standard %1 was due for calibration on %2.</source>
        <translation>Срок калибровки эталона %1 истёк %2.</translation>
    </message>
    <message>
        <source>Rows %1: t std lies outside the range of the standard&apos;s certificate.</source>
        <translation>Строки %1: t эталона вне диапазона его свидетельства.</translation>
    </message>
    <message>
        <source>No more distinct temperatures than coefficients: the residuals cannot give an uncertainty; the points&apos; own uncertainties are used alone.</source>
        <translation>Различных температур не больше, чем коэффициентов: остатки не дают неопределённости; используются только собственные неопределённости точек.</translation>
    </message>
    <message>
        <source>Neither the points nor the residuals give an uncertainty.</source>
        <translation>Ни точки, ни остатки не дают неопределённости.</translation>
    </message>
    <message>
        <source>Rows %1 have no uncertainty: the uncertainty comes from the residuals alone.</source>
        <translation>У строк %1 нет неопределённости: неопределённость получена только по остаткам.</translation>
    </message>
    <message>
        <source>χ² = %1 is above its 95 % limit %2: the points scatter more than their uncertainties say.</source>
        <translation>χ² = %1 выше границы 95 % (%2): точки рассеяны больше, чем позволяют их неопределённости.</translation>
    </message>
    <message>
        <source>Row %1 lies %2 u from the curve.</source>
        <translation>Строка %1 отстоит от кривой на %2 u.</translation>
    </message>
    <message>
        <source>least squares in R weighted by the points&apos; uncertainties</source>
        <translation>метод наименьших квадратов по R с весами по неопределённостям точек</translation>
    </message>
    <message>
        <source>unweighted least squares in R</source>
        <translation>метод наименьших квадратов по R без весов</translation>
    </message>
    <message>
        <source>Callendar-van Dusen equation, R0, A, B, C fitted</source>
        <translation>уравнение Каллендара-Ван Дюзена, подобраны R0, A, B, C</translation>
    </message>
    <message>
        <source>Callendar-van Dusen equation, R0, A, B fitted (no point below 0 °C; C of IEC 60751)</source>
        <translation>уравнение Каллендара-Ван Дюзена, подобраны R0, A, B (нет точек ниже 0 °C; C по МЭК 60751)</translation>
    </message>
    <message>
        <source>Callendar-van Dusen equation, R0, A, B fitted from points at or above 0 °C (C of IEC 60751)</source>
        <translation>уравнение Каллендара-Ван Дюзена, R0, A, B подобраны по точкам от 0 °C и выше (C по МЭК 60751)</translation>
    </message>
    <message>
        <source>ITS-90 deviation function of subrange %1 (%2), R(TPW) = %3 Ω, least squares in W</source>
        <translation>функция отклонения МТШ-90 поддиапазона %1 (%2), R(ТТВ) = %3 Ом, метод наименьших квадратов по W</translation>
    </message>
    <message>
        <source>, weighted by the points&apos; uncertainties</source>
        <translation>, с весами по неопределённостям точек</translation>
    </message>
    <message>
        <source>Decision rule (ILAC-G8:09/2019, guarded acceptance with the guard band w = U): a point conforms when |error| + U ≤ tolerance and does not conform when |error| − U &gt; tolerance; otherwise no statement of conformity is made. U is the point&apos;s expanded uncertainty (k = 2); the error is the temperature of the IEC 60751 curve at the measured resistance minus t std.</source>
        <translation>Правило принятия решения (ILAC-G8:09/2019, приёмка с защитной полосой w = U): точка соответствует, если |погрешность| + U ≤ допуска, и не соответствует, если |погрешность| − U &gt; допуска; иначе заключение о соответствии не делается. U — расширенная неопределённость точки (k = 2); погрешность — температура по кривой МЭК 60751 при измеренном сопротивлении минус t эталона.</translation>
    </message>
    <message>
        <source>film</source>
        <translation>плёночный</translation>
    </message>
    <message>
        <source>wire-wound</source>
        <translation>проволочный</translation>
    </message>
    <message>
        <source>IEC 60751 class %1 (%2, %3 … %4 °C, ±(%5 + %6·|t|) °C, R0 = %7 Ω nominal)</source>
        <translation>классу %1 МЭК 60751 (%2, %3 … %4 °C, ±(%5 + %6·|t|) °C, номинальное R0 = %7 Ом)</translation>
    </message>
    <message>
        <source>The sensor conforms to %1 at every calibration point within the class&apos;s range.</source>
        <translation>Датчик соответствует %1 во всех точках калибровки в диапазоне класса.</translation>
    </message>
    <message>
        <source>The sensor does not conform to %1.</source>
        <translation>Датчик не соответствует %1.</translation>
    </message>
    <message>
        <source>No statement of conformity to %1 can be made: at some points the error lies within its uncertainty of the tolerance.</source>
        <translation>Заключение о соответствии %1 сделать нельзя: в некоторых точках погрешность отстоит от допуска меньше своей неопределённости.</translation>
    </message>
    <message>
        <source>No calibration point lies within the range of %1.</source>
        <translation>Ни одна точка калибровки не попадает в диапазон, соответствующий %1.</translation>
    </message>
    <message>
        <source>Calibration report</source>
        <translation>Отчёт о калибровке</translation>
    </message>
    <message>
        <source>Standard platinum resistance thermometer, ITS-90</source>
        <translation>Эталонный платиновый термометр сопротивления, МТШ-90</translation>
    </message>
    <message>
        <source>Platinum resistance thermometer, Callendar-van Dusen equation</source>
        <translation>Платиновый термометр сопротивления, уравнение Каллендара-Ван Дюзена</translation>
    </message>
    <message>
        <source>Report number</source>
        <translation>Номер отчёта</translation>
    </message>
    <message>
        <source>Date of calibration</source>
        <translation>Дата калибровки</translation>
    </message>
    <message>
        <source>Date of issue</source>
        <translation>Дата выдачи</translation>
    </message>
    <message>
        <source>Customer</source>
        <translation>Заказчик</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Наименование</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Item calibrated</source>
        <translation>Объект калибровки</translation>
    </message>
    <message>
        <source>Sensor ID</source>
        <translation>Идентификатор датчика</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Заводской номер</translation>
    </message>
    <message>
        <source>Readout</source>
        <translation>Измеритель</translation>
    </message>
    <message>
        <source>qev thermometer %1, channel %2</source>
        <translation>термометр qev %1, канал %2</translation>
    </message>
    <message>
        <source>Reference standard</source>
        <translation>Эталон</translation>
    </message>
    <message>
        <source>PAST DUE at the date of issue</source>
        <translation>СРОК ИСТЁК на дату выдачи</translation>
    </message>
    <message>
        <source>U = %1 mK (k = %2)</source>
        <translation>U = %1 мК (k = %2)</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>Идентификатор</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>Свидетельство</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>Кем выдано</translation>
    </message>
    <message>
        <source>Calibrated on</source>
        <translation>Дата калибровки</translation>
    </message>
    <message>
        <source>Due for calibration</source>
        <translation>Следующая калибровка</translation>
    </message>
    <message>
        <source>Certificate&apos;s uncertainty</source>
        <translation>Неопределённость по свидетельству</translation>
    </message>
    <message>
        <source>Equation</source>
        <translation>Уравнение</translation>
    </message>
    <message>
        <source>Traceability</source>
        <translation>Прослеживаемость</translation>
    </message>
    <message>
        <source>No registered reference standard: t std as entered in the calculator.</source>
        <translation>Эталон из реестра не выбран: t эталона как введено в калькуляторе.</translation>
    </message>
    <message>
        <source>Method and conditions</source>
        <translation>Методика и условия</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Методика</translation>
    </message>
    <message>
        <source>Comparison with the reference standard in a stirred bath; at each set point the means over a stable stretch of both readings make one point.</source>
        <translation>Сличение с эталоном в перемешиваемом термостате; в каждой заданной точке средние обоих показаний на стабильном участке дают одну точку.</translation>
    </message>
    <message>
        <source>Equation fitted</source>
        <translation>Подобранное уравнение</translation>
    </message>
    <message>
        <source>Conditions</source>
        <translation>Условия</translation>
    </message>
    <message>
        <source>T QEV, °C</source>
        <translation>T QEV, °C</translation>
    </message>
    <message>
        <source>R, Ω</source>
        <translation>R, Ом</translation>
    </message>
    <message>
        <source>u, mK</source>
        <translation>u, мК</translation>
    </message>
    <message>
        <source>U, mK</source>
        <translation>U, мК</translation>
    </message>
    <message>
        <source>excluded</source>
        <translation>исключена</translation>
    </message>
    <message>
        <source>outlier: %1 u</source>
        <translation>выброс: %1 u</translation>
    </message>
    <message>
        <source>Calibration points</source>
        <translation>Точки калибровки</translation>
    </message>
    <message>
        <source>Δ = t std − t of the new equation at R. u: the point&apos;s standard uncertainty (the stretch&apos;s means, the readout&apos;s resolution, the reference standard); U = 2u.</source>
        <translation>Δ = t эталона − t по новому уравнению при R. u — стандартная неопределённость точки (средние на участке, разрешение измерителя, эталон); U = 2u.</translation>
    </message>
    <message>
        <source>value</source>
        <translation>значение</translation>
    </message>
    <message>
        <source>standard uncertainty u</source>
        <translation>стандартная неопределённость u</translation>
    </message>
    <message>
        <source>old value</source>
        <translation>прежнее значение</translation>
    </message>
    <message>
        <source>not fitted</source>
        <translation>не подбирался</translation>
    </message>
    <message>
        <source>New coefficients</source>
        <translation>Новые коэффициенты</translation>
    </message>
    <message>
        <source>New factors</source>
        <translation>Новые коэффициенты</translation>
    </message>
    <message>
        <source>Valid from</source>
        <translation>Действительно</translation>
    </message>
    <message>
        <source>%1 °C to %2 °C (the calibration points)</source>
        <translation>от %1 °C до %2 °C (точки калибровки)</translation>
    </message>
    <message>
        <source>Correlations</source>
        <translation>Корреляции</translation>
    </message>
    <message>
        <source>Degrees of freedom</source>
        <translation>Степени свободы</translation>
    </message>
    <message>
        <source>χ²</source>
        <translation>χ²</translation>
    </message>
    <message>
        <source>%1 (95 % limit %2)</source>
        <translation>%1 (граница 95 %: %2)</translation>
    </message>
    <message>
        <source>Uncertainty</source>
        <translation>Неопределённость</translation>
    </message>
    <message>
        <source>No uncertainty could be evaluated: %1</source>
        <translation>Неопределённость оценить не удалось: %1</translation>
    </message>
    <message>
        <source>t, °C</source>
        <translation>t, °C</translation>
    </message>
    <message>
        <source>beyond the points: extrapolated</source>
        <translation>вне точек: экстраполяция</translation>
    </message>
    <message>
        <source>Expanded uncertainty of the calibration (k = 2)</source>
        <translation>Расширенная неопределённость калибровки (k = 2)</translation>
    </message>
    <message>
        <source>The uncertainty of a temperature read with the new equation, from the coefficients&apos; covariance (GUM), the reference standard&apos;s part included; the user&apos;s own measurement adds to it.</source>
        <translation>Неопределённость температуры, определённой по новому уравнению, по ковариации коэффициентов (GUM), включая вклад эталона; к ней добавляется неопределённость собственного измерения пользователя.</translation>
    </message>
    <message>
        <source>Residuals</source>
        <translation>Остатки</translation>
    </message>
    <message>
        <source>Points with their expanded uncertainty (k = 2), excluded points hollow; the band is ±U of the new equation, lighter beyond the calibration points.</source>
        <translation>Точки с расширенной неопределённостью (k = 2), исключённые — полые; полоса — ±U нового уравнения, светлее вне точек калибровки.</translation>
    </message>
    <message>
        <source>dR/dt, Ω/K</source>
        <translation>dR/dt, Ом/К</translation>
    </message>
    <message>
        <source>Resistance table of the new equation (step %1 °C)</source>
        <translation>Таблица сопротивлений по новому уравнению (шаг %1 °C)</translation>
    </message>
    <message>
        <source>as found Δ, mK</source>
        <translation>Δ до калибровки, мК</translation>
    </message>
    <message>
        <source>as left Δ, mK</source>
        <translation>Δ после калибровки, мК</translation>
    </message>
    <message>
        <source>As found and as left</source>
        <translation>До и после калибровки</translation>
    </message>
    <message>
        <source>As found: with the old factors (R0 = %1, A = %2, B = %3, C = %4); as left: with the new ones.</source>
        <translation>До калибровки: с прежними коэффициентами (R0 = %1, A = %2, B = %3, C = %4); после: с новыми.</translation>
    </message>
    <message>
        <source>Tolerance class</source>
        <translation>Класс допуска</translation>
    </message>
    <message>
        <source>error, mK</source>
        <translation>погрешность, мК</translation>
    </message>
    <message>
        <source>tolerance, mK</source>
        <translation>допуск, мК</translation>
    </message>
    <message>
        <source>date</source>
        <translation>дата</translation>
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
        <source>Earlier calibrations of this sensor</source>
        <translation>Прежние калибровки датчика</translation>
    </message>
    <message>
        <source>Remarks</source>
        <translation>Примечания</translation>
    </message>
    <message>
        <source>signature, date</source>
        <translation>подпись, дата</translation>
    </message>
    <message>
        <source>Performed by</source>
        <translation>Выполнил</translation>
    </message>
    <message>
        <source>Approved by</source>
        <translation>Утвердил</translation>
    </message>
    <message>
        <source>Calibration laboratory</source>
        <translation>Калибровочная лаборатория</translation>
    </message>
    <message>
        <source>No. %1</source>
        <translation>№ %1</translation>
    </message>
    <message>
        <source>Report %1. This report shall not be reproduced except in full without the written approval of the laboratory. The results relate only to the item calibrated.</source>
        <translation>Отчёт %1. Частичное воспроизведение отчёта без письменного разрешения лаборатории не допускается. Результаты относятся только к объекту калибровки.</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Страница %1 из %2</translation>
    </message>
    <message>
        <source>No point at the triple point of water: R(TPW) is taken as exact, its uncertainty is not included.</source>
        <translation>Нет точки в тройной точке воды: R(ТТВ) считается точным, его неопределённость не учтена.</translation>
    </message>
</context>
</TS>
