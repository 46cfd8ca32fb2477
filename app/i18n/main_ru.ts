<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CalculatorMessage</name>
    <message>
        <source>T std</source>
        <comment>IDS_0</comment>
        <translation>T эталона</translation>
    </message>
    <message>
        <source>Ohm</source>
        <comment>IDS_1</comment>
        <translation>Ом</translation>
    </message>
    <message>
        <source>Factors for Callendar-van Dusen equations</source>
        <comment>IDS_2</comment>
        <translation>Коэффициенты уравнений Каллендара — Ван Дюзена</translation>
    </message>
    <message>
        <source>Factors copied to clipboard</source>
        <comment>IDS_3</comment>
        <translation>Коэффициенты скопированы в буфер обмена</translation>
    </message>
    <message>
        <source>|Δmax| = %1.3f in row %d</source>
        <comment>IDS_4</comment>
        <translation>|Δmax| = %1.3f в строке %d</translation>
    </message>
    <message>
        <source>The input string is not a number</source>
        <comment>IDS_9</comment>
        <translation>Введённая строка не является числом</translation>
    </message>
    <message>
        <source>Not enough data
to calculate the factor values</source>
        <comment>IDS_12</comment>
        <translation>Недостаточно данных
для расчёта коэффициентов</translation>
    </message>
    <message>
        <source>Failed to load calibration data</source>
        <comment>IDS_19</comment>
        <translation>Не удалось загрузить калибровочные данные</translation>
    </message>
</context>
<context>
    <name>CompletionDispatch</name>
    <message>
        <source>The thermometer refused the request:
%1</source>
        <translation>Термометр отклонил запрос:
%1</translation>
    </message>
</context>
<context>
    <name>DeviceQuestion</name>
    <message>
        <source>(no serial number)</source>
        <translation>(без серийного номера)</translation>
    </message>
    <message>
        <source>Thermometer %1, channel %2</source>
        <translation>Термометр %1, канал %2</translation>
    </message>
    <message>
        <source>Thermometer %1, channels 1 and 2</source>
        <translation>Термометр %1, каналы 1 и 2</translation>
    </message>
    <message>
        <source>Thermometer %1</source>
        <translation>Термометр %1</translation>
    </message>
</context>
<context>
    <name>DeviceSelection</name>
    <message>
        <source>No thermometer connected</source>
        <translation>Термометр не подключён</translation>
    </message>
    <message>
        <source>A qev thermometer is connected (%1), but this user may not read and write it, so QevGraph cannot talk to it.

Install the udev rule once, then unplug the thermometer and plug it in again:

%2</source>
        <translation>Термометр qev подключён (%1), но у этого пользователя нет прав на чтение и запись, поэтому QevGraph не может с ним работать.

Один раз установите правило udev, затем отключите термометр и подключите его снова:

%2</translation>
    </message>
    <message>
        <source>%1 (in use by another program)</source>
        <translation>%1 (занят другой программой)</translation>
    </message>
    <message>
        <source>%1 (in use by another program, pid %2)</source>
        <translation>%1 (занят другой программой, pid %2)</translation>
    </message>
    <message>
        <source>%1 (in use by %2, pid %3)</source>
        <translation>%1 (занят программой %2, pid %3)</translation>
    </message>
    <message>
        <source>%1 (no access for this user)</source>
        <translation>%1 (нет доступа для этого пользователя)</translation>
    </message>
</context>
<context>
    <name>DocumentActions</name>
    <message>
        <source>Save QEV data to file</source>
        <translation>Сохранить данные QEV в файл</translation>
    </message>
    <message>
        <source>QEV data files (*.qev);;All files (*)</source>
        <translation>Файлы данных QEV (*.qev);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Open QEV data file</source>
        <translation>Открыть файл данных QEV</translation>
    </message>
    <message>
        <source>QEV data files (*.qev);;Previous version files (*.csv);;All files (*)</source>
        <translation>Файлы данных QEV (*.qev);;Файлы предыдущей версии (*.csv);;Все файлы (*)</translation>
    </message>
    <message>
        <source>The file %1 cannot be read:
%2</source>
        <translation>Не удаётся прочитать файл %1:
%2</translation>
    </message>
    <message>
        <source>Plot export</source>
        <translation>Экспорт графика</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>Файлы CSV (*.csv);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Autosave failed: %1</source>
        <translation>Автосохранение не удалось: %1</translation>
    </message>
    <message>
        <source>The line is longer than %1 characters. The plot is not loaded.</source>
        <translation>Строка длиннее %1 символов. График не загружен.</translation>
    </message>
    <message>
        <source>Recovery journal failed: %1</source>
        <translation>Журнал восстановления не записан: %1</translation>
    </message>
    <message>
        <source>The recording can no longer be kept safe against a crash (%1). Recording goes on; save the data to keep them.</source>
        <translation>Запись больше не защищена от сбоя (%1). Запись продолжается; сохраните данные, чтобы не потерять их.</translation>
    </message>
    <message>
        <source>A recording from %1 (%2 samples) was not saved. Recover it?</source>
        <translation>Запись от %1 (отсчётов: %2) не была сохранена. Восстановить её?</translation>
    </message>
    <message>
        <source>The last line of the recording was cut off when the program ended; every complete line was recovered.</source>
        <translation>Последняя строка записи оборвалась при завершении программы; все полные строки восстановлены.</translation>
    </message>
    <message>
        <source>It does not begin with a header line: &quot;&gt;&quot; followed by a date and time, such as &gt;14.12.2012 10:20:30.</source>
        <translation>Файл не начинается со строки заголовка: &quot;&gt;&quot;, за которым следуют дата и время, например &gt;14.12.2012 10:20:30.</translation>
    </message>
    <message>
        <source>Its header line &quot;%1&quot; holds no date and time that can be read (day.month.year hours:minutes:seconds, such as &gt;14.12.2012 10:20:30).</source>
        <translation>В строке заголовка &quot;%1&quot; нет даты и времени, которые можно прочитать (день.месяц.год часы:минуты:секунды, например &gt;14.12.2012 10:20:30).</translation>
    </message>
    <message>
        <source>None of its %1 sample lines holds a number.</source>
        <translation>В строках с отсчётами (всего %1) нет ни одного числа.</translation>
    </message>
    <message>
        <source>No line after the header is a sample: day, time, T1, R1, T2, R2, separated by &quot;;&quot; or spaces.</source>
        <translation>После заголовка нет ни одной строки с отсчётом: день, время, T1, R1, T2, R2, разделённые &quot;;&quot; или пробелами.</translation>
    </message>
    <message>
        <source>No line is a sample: time, T1, R1, T2, R2, separated by &quot;;&quot; or spaces.</source>
        <translation>Нет ни одной строки с отсчётом: время, T1, R1, T2, R2, разделённые &quot;;&quot; или пробелами.</translation>
    </message>
    <message>
        <source>No samples were found in %1.</source>
        <translation>В файле %1 не найдено ни одного отсчёта.</translation>
    </message>
    <message>
        <source>recovered</source>
        <translation>восстановлено</translation>
    </message>
    <message>
        <source>recovered from %1</source>
        <translation>восстановлено из %1</translation>
    </message>
    <message>
        <source>The recording in %1 cannot be recovered; it stays there.
%2</source>
        <translation>Запись в %1 не удаётся восстановить; она остаётся там.
%2</translation>
    </message>
    <message>
        <source>Unsaved recordings still in %1: %2 (a start without --record offers them).</source>
        <translation>Несохранённые записи, оставшиеся в %1: %2 (их предложит запуск без --record).</translation>
    </message>
    <message>
        <source>Unsaved recordings still in %1: %2 (offered at the next start).</source>
        <translation>Несохранённые записи, оставшиеся в %1: %2 (будут предложены при следующем запуске).</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Chart</source>
        <translation>График</translation>
    </message>
    <message>
        <source>Values</source>
        <translation>Значения</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Журнал</translation>
    </message>
    <message>
        <source>Script</source>
        <translation>Скрипт</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Калибровка</translation>
    </message>
    <message>
        <source>Console</source>
        <translation>Консоль</translation>
    </message>
    <message>
        <source>Tool bar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Open chart</source>
        <translation>Открыть график</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Save the chart (Ctrl+S)</source>
        <translation>Сохранить график (Ctrl+S)</translation>
    </message>
    <message>
        <source>Save the chart</source>
        <translation>Сохранить график</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Print the chart (Ctrl+P)</source>
        <translation>Печать графика (Ctrl+P)</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Copy the chart to the clipboard</source>
        <translation>Копировать график в буфер обмена</translation>
    </message>
    <message>
        <source>Export to CSV</source>
        <translation>Экспорт в CSV</translation>
    </message>
    <message>
        <source>Plot export to CSV</source>
        <translation>Экспорт графика в файл CSV</translation>
    </message>
    <message>
        <source>App settings</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Параметры программы</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Устройства</translation>
    </message>
    <message>
        <source>List of connected devices</source>
        <translation>Список подключённых устройств</translation>
    </message>
    <message>
        <source>Click to switch the language</source>
        <translation>Щёлкните, чтобы сменить язык</translation>
    </message>
    <message>
        <source>The settings were not read (%1): the defaults apply, and the file is left as it is.</source>
        <translation>Настройки не прочитаны (%1): действуют значения по умолчанию, файл остаётся как есть.</translation>
    </message>
</context>
<context>
    <name>Message</name>
    <message>
        <source>Failed to initialize qev.dll</source>
        <comment>IDS_0</comment>
        <translation>Не удалось инициализировать qev.dll</translation>
    </message>
    <message>
        <source>Click on the chart:
 - left button to get coordinates;
 - right button to get mean value and RMS;</source>
        <comment>IDS_1</comment>
        <translation>Щелчок по графику:
 - левой кнопкой — координаты точки;
 - правой кнопкой — среднее значение и СКО;</translation>
    </message>
    <message>
        <source>The data has been changed. Save changes?</source>
        <comment>IDS_2</comment>
        <translation>Данные изменены. Сохранить изменения?</translation>
    </message>
    <message>
        <source>Thermometer: </source>
        <comment>IDS_3</comment>
        <translation>Термометр: </translation>
    </message>
    <message>
        <source>Thermometer: not selected</source>
        <comment>IDS_4</comment>
        <translation>Термометр: не выбран</translation>
    </message>
    <message>
        <source>Record</source>
        <comment>IDS_5</comment>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Stop</source>
        <comment>IDS_6</comment>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Data not saved will be lost. Open the file anyway?</source>
        <comment>IDS_7</comment>
        <translation>Несохранённые данные будут потеряны. Всё равно открыть файл?</translation>
    </message>
    <message>
        <source>Previous version of the software will be loaded</source>
        <comment>IDS_8</comment>
        <translation>Будет загружен файл предыдущей версии программы</translation>
    </message>
    <message>
        <source>All measured data will be lost.
Proceed?</source>
        <comment>IDS_9</comment>
        <translation>Все измеренные данные будут потеряны.
Продолжить?</translation>
    </message>
    <message>
        <source>Nope</source>
        <comment>IDS_10</comment>
        <translation>Нет</translation>
    </message>
    <message>
        <source>File format error. Line </source>
        <comment>IDS_12</comment>
        <translation>Ошибка формата файла. Строка </translation>
    </message>
    <message>
        <source>Void</source>
        <comment>IDS_13</comment>
        <translation>Пусто</translation>
    </message>
    <message>
        <source>  (Mean value сopied to clipboard)</source>
        <comment>IDS_14</comment>
        <translation>  (среднее значение скопировано в буфер обмена)</translation>
    </message>
    <message>
        <source>Invalid factor values</source>
        <comment>IDS_15</comment>
        <translation>Недопустимые значения коэффициентов</translation>
    </message>
    <message>
        <source>The factors will be changed.
Proceed?</source>
        <comment>IDS_16</comment>
        <translation>Коэффициенты будут изменены.
Продолжить?</translation>
    </message>
    <message>
        <source>Invalid settings</source>
        <comment>IDS_17</comment>
        <translation>Недопустимые настройки</translation>
    </message>
    <message>
        <source>Settings will be changed.
Proceed?</source>
        <comment>IDS_18</comment>
        <translation>Настройки будут изменены.
Продолжить?</translation>
    </message>
    <message>
        <source>The plot is not loaded. Error code: </source>
        <comment>IDS_19</comment>
        <translation>График не загружен. Код ошибки: </translation>
    </message>
    <message>
        <source>Data not saved will be lost. Read the log and put it on the chart in any case?</source>
        <comment>IDS_21</comment>
        <translation>Несохранённые данные будут потеряны. Всё равно прочитать журнал и вывести его на график?</translation>
    </message>
    <message>
        <source>The log in the device will be deleted.
Proceed?</source>
        <comment>IDS_22</comment>
        <translation>Журнал в приборе будет удалён.
Продолжить?</translation>
    </message>
    <message>
        <source>Failed to load file</source>
        <comment>IDS_23</comment>
        <translation>Не удалось загрузить файл</translation>
    </message>
    <message>
        <source>The script in the device will be updated.
Proceed?</source>
        <comment>IDS_24</comment>
        <translation>Скрипт в приборе будет обновлён.
Продолжить?</translation>
    </message>
    <message>
        <source>The script in the device will be deleted.
Proceed?</source>
        <comment>IDS_25</comment>
        <translation>Скрипт в приборе будет удалён.
Продолжить?</translation>
    </message>
    <message>
        <source>Failed to safe file</source>
        <comment>IDS_26</comment>
        <translation>Не удалось сохранить файл</translation>
    </message>
    <message>
        <source>Invalid handle</source>
        <comment>IDS_27</comment>
        <translation>Недействительный дескриптор устройства</translation>
    </message>
    <message>
        <source>Timeout</source>
        <comment>IDS_30</comment>
        <translation>Превышено время ожидания</translation>
    </message>
    <message>
        <source>Receive buffer overflow</source>
        <comment>IDS_31</comment>
        <translation>Переполнение приёмного буфера</translation>
    </message>
    <message>
        <source>Format error</source>
        <comment>IDS_32</comment>
        <translation>Ошибка формата</translation>
    </message>
    <message>
        <source>Can&apos;t stop script execution</source>
        <comment>IDS_33</comment>
        <translation>Не удаётся остановить выполнение скрипта</translation>
    </message>
    <message>
        <source>Unknown pcount/psize parameters</source>
        <comment>IDS_34</comment>
        <translation>Неизвестные параметры pcount/psize</translation>
    </message>
    <message>
        <source>Script size too large</source>
        <comment>IDS_35</comment>
        <translation>Слишком большой размер скрипта</translation>
    </message>
    <message>
        <source>Operation failed.
Please try again</source>
        <comment>IDS_36</comment>
        <translation>Операция не выполнена.
Попробуйте ещё раз</translation>
    </message>
    <message>
        <source>Can&apos;t stop script execution</source>
        <comment>IDS_37</comment>
        <translation>Не удаётся остановить выполнение скрипта</translation>
    </message>
    <message>
        <source>Script flash memory parameters not defined</source>
        <comment>IDS_38</comment>
        <translation>Параметры флеш-памяти для скрипта не определены</translation>
    </message>
    <message>
        <source>Script size too large</source>
        <comment>IDS_39</comment>
        <translation>Слишком большой размер скрипта</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>IDS_41</comment>
        <translation>Да</translation>
    </message>
    <message>
        <source>Script in the inner buffer does match the one in the device</source>
        <comment>IDS_42</comment>
        <translation>Скрипт во внутреннем буфере совпадает со скриптом в приборе</translation>
    </message>
    <message>
        <source>Script in the inner buffer does not match the one in the device</source>
        <comment>IDS_43</comment>
        <translation>Скрипт во внутреннем буфере не совпадает со скриптом в приборе</translation>
    </message>
    <message>
        <source>Sending the script to the device was successful</source>
        <comment>IDS_44</comment>
        <translation>Скрипт успешно записан в прибор</translation>
    </message>
    <message>
        <source>Script removed</source>
        <comment>IDS_45</comment>
        <translation>Скрипт удалён</translation>
    </message>
    <message>
        <source>Failed to export</source>
        <comment>IDS_48</comment>
        <translation>Не удалось экспортировать данные</translation>
    </message>
    <message>
        <source>System call failed</source>
        <comment>IDS_28</comment>
        <translation>Ошибка системного вызова</translation>
    </message>
    <message>
        <source>Invalid parameter or answer</source>
        <comment>IDS_29</comment>
        <translation>Недопустимый параметр или ответ</translation>
    </message>
    <message>
        <source>Thermometer in use by another program</source>
        <comment>IDS_49</comment>
        <translation>Термометр занят другой программой</translation>
    </message>
    <message>
        <source>No access to the thermometer</source>
        <comment>IDS_50</comment>
        <translation>Нет доступа к термометру</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Подтверждение</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>App settings</source>
        <translation>Параметры программы</translation>
    </message>
    <message>
        <source>Polling rate, sec</source>
        <translation>Период опроса, с</translation>
    </message>
    <message>
        <source>Autosave every</source>
        <translation>Автосохранение каждые</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>StandardsDialog</name>
    <message>
        <source>&quot;%1&quot; is not a number.</source>
        <translation>«%1» не является числом.</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(пусто)</translation>
    </message>
    <message>
        <source>Subrange %1 takes %2 coefficients, separated by commas.</source>
        <translation>Для поддиапазона %1 нужно %2 коэффициента(ов) через запятую.</translation>
    </message>
    <message>
        <source>Give the standard an ID of at most 64 characters.</source>
        <translation>Задайте эталону идентификатор длиной не более 64 символов.</translation>
    </message>
    <message>
        <source>R0 must be a positive number.</source>
        <translation>R0 должно быть положительным числом.</translation>
    </message>
    <message>
        <source>An ITS-90 standard needs R(TPW) and the coefficients of at least one subrange.</source>
        <translation>Эталону по МТШ-90 нужны R(ТТВ) и коэффициенты хотя бы одного поддиапазона.</translation>
    </message>
    <message>
        <source>Dates are written yyyy-mm-dd.</source>
        <translation>Даты записываются в виде гггг-мм-дд.</translation>
    </message>
    <message>
        <source>U must not be negative and k must be positive.</source>
        <translation>U не может быть отрицательной, а k должен быть положительным.</translation>
    </message>
    <message>
        <source>The range&apos;s low end must not lie above its high end.</source>
        <translation>Нижняя граница диапазона не может быть выше верхней.</translation>
    </message>
    <message>
        <source>The ID %1 is taken by another standard.</source>
        <translation>Идентификатор %1 уже занят другим эталоном.</translation>
    </message>
    <message>
        <source>Remove the standard %1 from the register?</source>
        <translation>Удалить эталон %1 из реестра?</translation>
    </message>
    <message>
        <source>The register of standards could not be written to %1.</source>
        <translation>Не удалось записать реестр эталонов в %1.</translation>
    </message>
    <message>
        <source>Reference standards</source>
        <translation>Эталоны</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Новый</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Callendar-van Dusen (CVD)</source>
        <translation>Каллендар-Ван Дюзен (КВД)</translation>
    </message>
    <message>
        <source>ITS-90 (SPRT)</source>
        <translation>МТШ-90 (ЭТС)</translation>
    </message>
    <message>
        <source>Subrange</source>
        <translation>Поддиапазон</translation>
    </message>
    <message>
        <source>Coefficients a, b, …</source>
        <translation>Коэффициенты a, b, …</translation>
    </message>
    <message>
        <source>Fill in the subranges the certificate gives; each point reads with the subrange that holds its temperature.</source>
        <translation>Заполните поддиапазоны из свидетельства; каждая точка считается по поддиапазону, в который попадает её температура.</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>Идентификатор</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Equation</source>
        <translation>Уравнение</translation>
    </message>
    <message>
        <source>R(TPW), Ω</source>
        <translation>R(ТТВ), Ом</translation>
    </message>
    <message>
        <source>ITS-90 subranges</source>
        <translation>Поддиапазоны МТШ-90</translation>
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
        <source>Traceability</source>
        <translation>Прослеживаемость</translation>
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
        <source>Expanded uncertainty U, mK</source>
        <translation>Расширенная неопределённость U, мК</translation>
    </message>
    <message>
        <source>Coverage factor k</source>
        <translation>Коэффициент охвата k</translation>
    </message>
    <message>
        <source>R0, A, B, C</source>
        <translation>R0, A, B, C</translation>
    </message>
    <message>
        <source>Range, °C</source>
        <translation>Диапазон, °C</translation>
    </message>
    <message>
        <source>yyyy-mm-dd</source>
        <translation>гггг-мм-дд</translation>
    </message>
    <message>
        <source>The register of standards %1 holds entries that cannot be used; they are left out:</source>
        <translation>В реестре эталонов %1 есть записи, которые нельзя использовать; они пропущены:</translation>
    </message>
</context>
<context>
    <name>TransferGuard</name>
    <message>
        <source>A log download is running (%1 %).</source>
        <translation>Идёт чтение журнала (%1 %).</translation>
    </message>
    <message>
        <source>A script download is running (%1 %).</source>
        <translation>Идёт чтение скрипта (%1 %).</translation>
    </message>
    <message>
        <source>A script upload is running (%1 %).</source>
        <translation>Идёт загрузка скрипта (%1 %).</translation>
    </message>
    <message>
        <source>A log download is running (%1 %). Wait until it ends?</source>
        <translation>Идёт чтение журнала (%1 %). Дождаться его окончания?</translation>
    </message>
    <message>
        <source>A script download is running (%1 %). Wait until it ends?</source>
        <translation>Идёт чтение скрипта (%1 %). Дождаться его окончания?</translation>
    </message>
    <message>
        <source>A script upload is running (%1 %). Wait until it ends?</source>
        <translation>Идёт загрузка скрипта (%1 %). Дождаться её окончания?</translation>
    </message>
    <message>
        <source>Ending the transfer early, then closing</source>
        <translation>Передача прерывается, затем закрытие</translation>
    </message>
    <message>
        <source>%1 % done, then closing</source>
        <translation>Выполнено %1 %, затем закрытие</translation>
    </message>
    <message>
        <source>%1 % done, then switching to %2</source>
        <translation>Выполнено %1 %, затем переход на %2</translation>
    </message>
</context>
</TS>
