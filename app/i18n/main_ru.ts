<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About QevGraph</source>
        <translation>О программе QevGraph</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Закрыть</translation>
    </message>
    <message>
        <source>No thermometer is selected.</source>
        <translation>Термометр не выбран.</translation>
    </message>
    <message>
        <source>Thermometer %1, firmware release not known.</source>
        <translation>Термометр %1, версия прошивки неизвестна.</translation>
    </message>
    <message>
        <source>Thermometer %1, firmware release %2.</source>
        <translation>Термометр %1, версия прошивки %2.</translation>
    </message>
    <message>
        <source>The program for the qev two-channel USB precision resistance thermometer.</source>
        <translation>Программа для двухканального прецизионного USB-термометра сопротивления qev.</translation>
    </message>
    <message>
        <source>QevGraph and qevctl are free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later); the device library libqev under the GNU Lesser General Public License, version 2.1 or later (LGPL-2.1-or-later). They come with no warranty.</source>
        <translation>QevGraph и qevctl — свободные программы под лицензией GNU General Public License версии 3 или более поздней (GPL-3.0-or-later); библиотека устройства libqev — под лицензией GNU Lesser General Public License версии 2.1 или более поздней (LGPL-2.1-or-later). Они поставляются без каких-либо гарантий.</translation>
    </message>
    <message>
        <source>Built on:</source>
        <translation>Использует:</translation>
    </message>
</context>
<context>
    <name>BrokerLink</name>
    <message>
        <source>The broker&apos;s URL %1 cannot be used: %2</source>
        <translation>URL брокера %1 нельзя использовать: %2</translation>
    </message>
    <message>
        <source>The topic prefix %1 cannot be used: %2</source>
        <translation>Префикс тем %1 нельзя использовать: %2</translation>
    </message>
    <message>
        <source>The broker&apos;s password could not be read from the desktop&apos;s secret store (%1); connecting without it.</source>
        <translation>Пароль брокера не удалось прочитать из хранилища секретов рабочего стола (%1); подключение без пароля.</translation>
    </message>
    <message>
        <source>MQTT: connecting</source>
        <translation>MQTT: подключение</translation>
    </message>
    <message>
        <source>MQTT: connected</source>
        <translation>MQTT: подключено</translation>
    </message>
    <message>
        <source>MQTT: disconnected (%1)</source>
        <translation>MQTT: отключено (%1)</translation>
    </message>
    <message>
        <source>, samples waiting: %1</source>
        <translation>, ожидают отправки: %1</translation>
    </message>
    <message>
        <source>MQTT: not connected</source>
        <translation>MQTT: не подключено</translation>
    </message>
    <message>
        <source>MQTT: waiting for Record</source>
        <translation>MQTT: ожидание записи</translation>
    </message>
</context>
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
    <message>
        <source>Export for analysis</source>
        <translation>Экспорт для анализа</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>QevGraph help</source>
        <translation>Справка QevGraph</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Текст справки</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Закрыть</translation>
    </message>
    <message>
        <source>Pick the thermometer under Devices in the tool bar or the Device menu; when only one is connected it is picked by itself.</source>
        <translation>Выберите термометр в списке «Устройства» на панели инструментов или в меню «Устройство»; если подключён только один, он выбирается сам.</translation>
    </message>
    <message>
        <source>Record polls it and draws T1, R1, T2 and R2 on the Chart page; the Values page lists the samples. Click a line on the chart for a point&apos;s value (left button) or the mean and standard deviation of what is in view (right button).</source>
        <translation>«Запись» опрашивает его и строит T1, R1, T2 и R2 на странице «График»; страница «Значения» перечисляет отсчёты. Щелчок по линии графика показывает значение точки (левая кнопка) или среднее и СКО видимой части (правая кнопка).</translation>
    </message>
    <message>
        <source>Save writes the recording as a .qev file; Open reads .qev files and the previous version&apos;s .csv files, which can also be dropped onto the window. Export to CSV writes a file for spreadsheets with your decimal separator.</source>
        <translation>«Сохранить» записывает запись в файл .qev; «Открыть» читает файлы .qev и файлы .csv предыдущей версии, которые можно также перетащить в окно. «Экспорт в CSV» записывает файл для электронных таблиц с вашим десятичным разделителем.</translation>
    </message>
    <message>
        <source>Stretches, beside the chart, finds where both channels hold still; Send to calculator puts them into the factor calculator (Factors calculation in the Device menu or on the Calibration page), which fits new Callendar-van Dusen factors.</source>
        <translation>«Участки» рядом с графиком находят, где оба канала стабильны; «В калькулятор» передаёт их в калькулятор коэффициентов («Расчёт коэффициентов» в меню «Устройство» или на странице «Калибровка»), который подбирает новые коэффициенты Каллендара — Ван Дюзена.</translation>
    </message>
    <message>
        <source>The Settings, Calibration, Log and Script pages read and change the thermometer; the Console page talks to it directly.</source>
        <translation>Страницы «Настройки», «Калибровка», «Журнал» и «Скрипт» читают и изменяют термометр; страница «Консоль» общается с ним напрямую.</translation>
    </message>
    <message>
        <source>Using QevGraph</source>
        <translation>Работа с QevGraph</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>Клавиатура</translation>
    </message>
    <message>
        <source>Record or stop (Chart and Values pages)</source>
        <translation>Запись или стоп (страницы «График» и «Значения»)</translation>
    </message>
    <message>
        <source>Copy the chart (Chart page) or the selected text</source>
        <translation>Копировать график (страница «График») или выделенный текст</translation>
    </message>
    <message>
        <source>Close the calculator (also Esc)</source>
        <translation>Закрыть калькулятор (также Esc)</translation>
    </message>
    <message>
        <source>Alt+underlined letter</source>
        <translation>Alt+подчёркнутая буква</translation>
    </message>
    <message>
        <source>The menu, button or field of that label</source>
        <translation>Меню, кнопка или поле с этой надписью</translation>
    </message>
    <message>
        <source>More in the manual page: man QevGraph</source>
        <translation>Подробнее — в странице руководства: man QevGraph</translation>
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
        <source>Open chart</source>
        <translation>Открыть график</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Save the chart</source>
        <translation>Сохранить график</translation>
    </message>
    <message>
        <source>Print the chart (Ctrl+P)</source>
        <translation>Печать графика (Ctrl+P)</translation>
    </message>
    <message>
        <source>Copy the chart to the clipboard</source>
        <translation>Копировать график в буфер обмена</translation>
    </message>
    <message>
        <source>Plot export to CSV</source>
        <translation>Экспорт графика в файл CSV</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Параметры программы</translation>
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
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Недавние файлы</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>&amp;Устройство</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>L&amp;anguage</source>
        <translation>&amp;Язык</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Открыть...</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Сохранить &amp;как...</translation>
    </message>
    <message>
        <source>Save the chart, choosing the file (Ctrl+Shift+S); Ctrl+S saves to the current file</source>
        <translation>Сохранить график, выбрав файл (Ctrl+Shift+S); Ctrl+S сохраняет в текущий файл</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Печать...</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>&amp;Export to CSV...</source>
        <translation>&amp;Экспорт в CSV...</translation>
    </message>
    <message>
        <source>&amp;App settings...</source>
        <translation>&amp;Параметры...</translation>
    </message>
    <message>
        <source>&amp;Devices</source>
        <translation>&amp;Устройства</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Выход</translation>
    </message>
    <message>
        <source>&amp;Factors calculation...</source>
        <translation>&amp;Расчёт коэффициентов...</translation>
    </message>
    <message>
        <source>C&amp;hart</source>
        <translation>&amp;График</translation>
    </message>
    <message>
        <source>&amp;Values</source>
        <translation>&amp;Значения</translation>
    </message>
    <message>
        <source>S&amp;ettings</source>
        <translation>&amp;Настройки</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Журнал</translation>
    </message>
    <message>
        <source>&amp;Script</source>
        <translation>&amp;Скрипт</translation>
    </message>
    <message>
        <source>&amp;Calibration</source>
        <translation>К&amp;алибровка</translation>
    </message>
    <message>
        <source>C&amp;onsole</source>
        <translation>&amp;Консоль</translation>
    </message>
    <message>
        <source>&amp;About QevGraph</source>
        <translation>&amp;О программе QevGraph</translation>
    </message>
    <message>
        <source>The file %1 no longer exists; it is taken off the list.</source>
        <translation>Файла %1 больше нет; он убран из списка.</translation>
    </message>
    <message>
        <source>The settings were not read (%1): the defaults apply, and the file is left as it is.</source>
        <translation>Настройки не прочитаны (%1): действуют значения по умолчанию, файл остаётся как есть.</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Страницы</translation>
    </message>
    <message>
        <source>Record &amp;all</source>
        <translation>&amp;Записывать все</translation>
    </message>
    <message>
        <source>Record every connected thermometer at once, each into a file of its own</source>
        <translation>Записывать все подключённые термометры одновременно, каждый в свой файл</translation>
    </message>
    <message>
        <source>the program was ended by a signal</source>
        <translation>программа завершена сигналом</translation>
    </message>
    <message>
        <source>Every sample as CSV for pandas, R or a spreadsheet: a header row, ISO 8601 times, the decimal point</source>
        <translation>Все отсчёты в CSV для pandas, R или электронной таблицы: строка заголовков, время ISO 8601, десятичная точка</translation>
    </message>
    <message>
        <source>Export for ana&amp;lysis...</source>
        <translation>Экспорт для &amp;анализа...</translation>
    </message>
    <message>
        <source>Open re&amp;mote thermometer...</source>
        <translation>Открыть &amp;удалённый термометр...</translation>
    </message>
    <message>
        <source>The broker&apos;s password could not be kept in the desktop&apos;s secret store: %1</source>
        <translation>Пароль брокера не удалось сохранить в хранилище секретов рабочего стола: %1</translation>
    </message>
    <message>
        <source>Open remote thermometer</source>
        <translation>Открыть удалённый термометр</translation>
    </message>
    <message>
        <source>The thermometer&apos;s URL at the broker (mqtt://HOST[:PORT]/PREFIX/SERIAL, or mqtts:// for TLS):</source>
        <translation>URL термометра на брокере (mqtt://ХОСТ[:ПОРТ]/ПРЕФИКС/СЕРИЙНЫЙ_НОМЕР, или mqtts:// для TLS):</translation>
    </message>
    <message>
        <source>The remote thermometer %1 cannot be opened: %2</source>
        <translation>Удалённый термометр %1 нельзя открыть: %2</translation>
    </message>
    <message>
        <source>the URL names no serial number</source>
        <translation>в URL нет серийного номера</translation>
    </message>
    <message>
        <source>The broker&apos;s password could not be read from the desktop&apos;s secret store (%1); connecting without it.</source>
        <translation>Пароль брокера не удалось прочитать из хранилища секретов рабочего стола (%1); подключение без пароля.</translation>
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
        <source>Rec&amp;ord</source>
        <comment>IDS_5</comment>
        <translation>&amp;Запись</translation>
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
    <message>
        <source>St&amp;op</source>
        <comment>IDS_6</comment>
        <translation>С&amp;топ</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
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
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Да</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Нет</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>О&amp;тмена</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Удалить</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Размер изображения</translation>
    </message>
    <message>
        <source> px</source>
        <translation> пикс.</translation>
    </message>
    <message>
        <source>&amp;Width:</source>
        <translation>&amp;Ширина:</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>&amp;Высота:</translation>
    </message>
</context>
<context>
    <name>RecentFiles</name>
    <message>
        <source>No recent files</source>
        <translation>Недавних файлов нет</translation>
    </message>
    <message>
        <source>&amp;Clear the list</source>
        <translation>&amp;Очистить список</translation>
    </message>
</context>
<context>
    <name>RecordAll</name>
    <message>
        <source>The recording of %1 has no file (%2): it is kept in memory only.</source>
        <translation>У записи %1 нет файла (%2): она хранится только в памяти.</translation>
    </message>
</context>
<context>
    <name>RemoteView</name>
    <message>
        <source>; the thermometer is offline</source>
        <translation>; термометр не в сети</translation>
    </message>
    <message>
        <source>Remote thermometer: %1</source>
        <translation>Удалённый термометр: %1</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>App settings</source>
        <translation>Параметры программы</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>&amp;Polling rate, sec</source>
        <translation>&amp;Период опроса, с</translation>
    </message>
    <message>
        <source>&amp;Autosave every</source>
        <translation>&amp;Автосохранение каждые</translation>
    </message>
    <message>
        <source>Autosave period, minutes</source>
        <translation>Период автосохранения, мин</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>О&amp;тмена</translation>
    </message>
    <message>
        <source>C&amp;hart</source>
        <translation>&amp;График</translation>
    </message>
    <message>
        <source>Temperatures on a left axis in the thermometer&apos;s unit, resistances on the right axis in Ω, each scaled to what is in view</source>
        <translation>Температуры на левой оси в единицах термометра, сопротивления на правой оси в омах, каждая ось по видимым данным</translation>
    </message>
    <message>
        <source>Temperatures and resistances on t&amp;wo axes</source>
        <translation>Температуры и сопротивления на &amp;двух осях</translation>
    </message>
    <message>
        <source>Channel co&amp;lours</source>
        <translation>&amp;Цвета каналов</translation>
    </message>
    <message>
        <source>On a dark desktop either set is lightened where a line would not stand out</source>
        <translation>На тёмном рабочем столе цвета осветляются там, где линия была бы плохо видна</translation>
    </message>
    <message>
        <source>Blue, red, green, black (qev.ini)</source>
        <translation>Синий, красный, зелёный, чёрный (qev.ini)</translation>
    </message>
    <message>
        <source>Safe for colour-blind eyes</source>
        <translation>Различимые при нарушениях цветового зрения</translation>
    </message>
    <message>
        <source>&amp;Difference channel</source>
        <translation>&amp;Разностный канал</translation>
    </message>
    <message>
        <source>The fifth series of the chart, shown with its check box in the legend</source>
        <translation>Пятая серия графика, включается флажком в легенде</translation>
    </message>
    <message>
        <source>Publish to a &amp;broker (MQTT)</source>
        <translation>Публиковать на &amp;брокер (MQTT)</translation>
    </message>
    <message>
        <source>&amp;URL</source>
        <translation>&amp;URL</translation>
    </message>
    <message>
        <source>mqtt://HOST[:PORT]/PREFIX, or mqtts://... for TLS</source>
        <translation>mqtt://ХОСТ[:ПОРТ]/ПРЕФИКС, или mqtts://... для TLS</translation>
    </message>
    <message>
        <source>Client &amp;ID</source>
        <translation>&amp;Идентификатор клиента</translation>
    </message>
    <message>
        <source>Empty: qev-HOST; each thermometer adds its serial number</source>
        <translation>Пусто: qev-ХОСТ; каждый термометр добавляет свой серийный номер</translation>
    </message>
    <message>
        <source>&amp;Topic prefix</source>
        <translation>Префикс т&amp;ем</translation>
    </message>
    <message>
        <source>Topics PREFIX/SERIAL/sample and PREFIX/SERIAL/status; empty: the URL&apos;s path, or qev</source>
        <translation>Темы ПРЕФИКС/НОМЕР/sample и ПРЕФИКС/НОМЕР/status; пусто: путь из URL или qev</translation>
    </message>
    <message>
        <source>CA &amp;file</source>
        <translation>&amp;Файл CA</translation>
    </message>
    <message>
        <source>TLS: the certificates to trust (PEM); empty: the system&apos;s</source>
        <translation>TLS: доверенные сертификаты (PEM); пусто: системные</translation>
    </message>
    <message>
        <source>Client c&amp;ertificate</source>
        <translation>&amp;Сертификат клиента</translation>
    </message>
    <message>
        <source>TLS: a client certificate (PEM), optional</source>
        <translation>TLS: сертификат клиента (PEM), необязательно</translation>
    </message>
    <message>
        <source>Client &amp;key</source>
        <translation>&amp;Ключ клиента</translation>
    </message>
    <message>
        <source>TLS: the client certificate&apos;s key (PEM, not encrypted)</source>
        <translation>TLS: ключ сертификата клиента (PEM, не зашифрован)</translation>
    </message>
    <message>
        <source>User &amp;name</source>
        <translation>Имя поль&amp;зователя</translation>
    </message>
    <message>
        <source>Passwo&amp;rd</source>
        <translation>Паро&amp;ль</translation>
    </message>
    <message>
        <source>Kept in the desktop&apos;s secret store, never in qev.ini</source>
        <translation>Хранится в хранилище секретов рабочего стола, никогда в qev.ini</translation>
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
    <message>
        <source>&amp;New</source>
        <translation>&amp;Новый</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>Уд&amp;алить</translation>
    </message>
    <message>
        <source>&amp;ID</source>
        <translation>&amp;Идентификатор</translation>
    </message>
    <message>
        <source>T&amp;ype</source>
        <translation>&amp;Тип</translation>
    </message>
    <message>
        <source>E&amp;quation</source>
        <translation>&amp;Уравнение</translation>
    </message>
    <message>
        <source>&amp;R(TPW), Ω</source>
        <translation>R(ТТВ), &amp;Ом</translation>
    </message>
    <message>
        <source>ITS-&amp;90 subranges</source>
        <translation>Поддиапазоны &amp;МТШ-90</translation>
    </message>
    <message>
        <source>C&amp;ertificate</source>
        <translation>&amp;Свидетельство</translation>
    </message>
    <message>
        <source>Issued &amp;by</source>
        <translation>Кем &amp;выдано</translation>
    </message>
    <message>
        <source>&amp;Traceability</source>
        <translation>&amp;Прослеживаемость</translation>
    </message>
    <message>
        <source>Calibrated &amp;on</source>
        <translation>&amp;Дата калибровки</translation>
    </message>
    <message>
        <source>Due &amp;for calibration</source>
        <translation>С&amp;ледующая калибровка</translation>
    </message>
    <message>
        <source>Expanded &amp;uncertainty U, mK</source>
        <translation>&amp;Расширенная неопределённость U, мК</translation>
    </message>
    <message>
        <source>&amp;Coverage factor k</source>
        <translation>&amp;Коэффициент охвата k</translation>
    </message>
    <message>
        <source>Range, °C: low end</source>
        <translation>Диапазон, °C: нижняя граница</translation>
    </message>
    <message>
        <source>Range, °C: high end</source>
        <translation>Диапазон, °C: верхняя граница</translation>
    </message>
    <message>
        <source>ITS-90 subranges</source>
        <translation>Поддиапазоны МТШ-90</translation>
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
