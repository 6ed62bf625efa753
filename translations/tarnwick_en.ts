<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutFrame</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>软件版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>V1.0.0</source>
        <translation>V1.0.0</translation>
    </message>
    <message>
        <source>软件名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>软件简介</source>
        <translation>About</translation>
    </message>
    <message>
        <source>技术支持：Velmaris 研发团队</source>
        <translation>Support: the Velmaris development team</translation>
    </message>
    <message>
        <source>Copyright © 2026 Velmaris. 保留所有权利。</source>
        <translation>Copyright © 2026 Velmaris. All rights reserved.</translation>
    </message>
    <message>
        <source>Velmaris</source>
        <translation>Velmaris</translation>
    </message>
    <message>
        <source>该产品主要解决医学影像坐标透视的准确性。</source>
        <translation>This product addresses the accuracy of coordinate perspective in medical images.</translation>
    </message>
</context>
<context>
    <name>AgreementPdf</name>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>阅片者一致性报告</source>
        <translation>Reader agreement report</translation>
    </message>
    <message>
        <source>生成于 %1</source>
        <translation>Made on %1</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>AgreementPlot</name>
    <message>
        <source>Bland-Altman：%1 − %2</source>
        <translation>Bland-Altman: %1 − %2</translation>
    </message>
    <message>
        <source>两人均值（百分点）</source>
        <translation>Mean of the two (percentage points)</translation>
    </message>
    <message>
        <source>差值 %1 − %2（百分点）</source>
        <translation>Difference %1 − %2 (percentage points)</translation>
    </message>
    <message>
        <source>偏倚 %1</source>
        <translation>Bias %1</translation>
    </message>
    <message>
        <source>+1.96 SD %1</source>
        <translation>+1.96 SD %1</translation>
    </message>
    <message>
        <source>−1.96 SD %1</source>
        <translation>−1.96 SD %1</translation>
    </message>
    <message>
        <source>两人没有共同读过的病例</source>
        <translation>The two have read no case in common</translation>
    </message>
    <message>
        <source>重复读数：前两次之差的绝对值</source>
        <translation>Repeat readings: absolute difference of the first two</translation>
    </message>
    <message>
        <source>前两次均值（百分点）</source>
        <translation>Mean of the first two (percentage points)</translation>
    </message>
    <message>
        <source>|差值|（百分点）</source>
        <translation>|Difference| (percentage points)</translation>
    </message>
    <message>
        <source>%1 重复性系数 %2</source>
        <translation>%1 repeatability coefficient %2</translation>
    </message>
    <message>
        <source>没有读过两次或以上的病例</source>
        <translation>No case was read twice or more</translation>
    </message>
</context>
<context>
    <name>AgreementReport</name>
    <message>
        <source>（未署名）</source>
        <translation>(unsigned)</translation>
    </message>
    <message>
        <source>阅片者</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>病例</source>
        <translation>Cases</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>重复病例</source>
        <translation>Repeated cases</translation>
    </message>
    <message>
        <source>s_w</source>
        <translation>s_w</translation>
    </message>
    <message>
        <source>s_w 95% CI</source>
        <translation>s_w 95% CI</translation>
    </message>
    <message>
        <source>重复性系数</source>
        <translation>Repeatability coefficient</translation>
    </message>
    <message>
        <source>前两次平均绝对差</source>
        <translation>Mean absolute difference of first two</translation>
    </message>
    <message>
        <source>指点（每屏幕像素）</source>
        <translation>Pointing (per screen pixel)</translation>
    </message>
    <message>
        <source>（%1/%2 行）</source>
        <translation>(%1/%2 rows)</translation>
    </message>
    <message>
        <source>  %1：%2</source>
        <translation>  %1: %2</translation>
    </message>
    <message>
        <source>  %1 的指点：%2</source>
        <translation>  Pointing of %1: %2</translation>
    </message>
    <message>
        <source>  没有可用的读数</source>
        <translation>  No usable readings</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>偏倚</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>偏倚 95% CI</source>
        <translation>Bias 95% CI</translation>
    </message>
    <message>
        <source>差值 SD</source>
        <translation>SD of differences</translation>
    </message>
    <message>
        <source>一致性界限</source>
        <translation>Limits of agreement</translation>
    </message>
    <message>
        <source>下限 95% CI</source>
        <translation>Lower limit 95% CI</translation>
    </message>
    <message>
        <source>上限 95% CI</source>
        <translation>Upper limit 95% CI</translation>
    </message>
    <message>
        <source>  %1 与 %2：%3</source>
        <translation>  %1 and %2: %3</translation>
    </message>
    <message>
        <source>  不足 2 位阅片者</source>
        <translation>  Fewer than 2 readers</translation>
    </message>
    <message>
        <source>ICC(A,1)</source>
        <translation>ICC(A,1)</translation>
    </message>
    <message>
        <source>双向随机效应，绝对一致，单个阅片者</source>
        <translation>two-way random effects, absolute agreement, single reader</translation>
    </message>
    <message>
        <source>95% CI %1</source>
        <translation>95% CI %1</translation>
    </message>
    <message>
        <source>ICC(C,1)</source>
        <translation>ICC(C,1)</translation>
    </message>
    <message>
        <source>双向模型，一致性，单个阅片者</source>
        <translation>two-way model, consistency, single reader</translation>
    </message>
    <message>
        <source>阈值</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>全体一致</source>
        <translation>All agree</translation>
    </message>
    <message>
        <source>kappa</source>
        <translation>kappa</translation>
    </message>
    <message>
        <source>（Cohen）</source>
        <translation>(Cohen)</translation>
    </message>
    <message>
        <source>（Fleiss）</source>
        <translation>(Fleiss)</translation>
    </message>
    <message>
        <source>  %1 %：%2</source>
        <translation>  %1 %: %2</translation>
    </message>
    <message>
        <source>测量记录表：%1</source>
        <translation>Measurement table: %1</translation>
    </message>
    <message>
        <source>单位：百分点（比例 × 100）</source>
        <translation>Unit: percentage points (ratio × 100)</translation>
    </message>
    <message>
        <source>共 %1 行：用到 %2 行读数；略去 %3 行；被修订取代 %4 行；没有比例 %5 行</source>
        <translation>%1 rows: %2 readings used; %3 rows skipped; %4 rows superseded by revisions; %5 rows without a ratio</translation>
    </message>
    <message>
        <source>  略去第%1行：%2</source>
        <translation>  Row %1 skipped: %2</translation>
    </message>
    <message>
        <source>每位阅片者（重复读数：读过两次或以上的病例）</source>
        <translation>Per reader (repeat readings: cases read twice or more)</translation>
    </message>
    <message>
        <source>每对阅片者（Bland-Altman：两人都读过的病例，各取本人均值，差为 A − B，界限为偏倚 ± 1.96 SD）</source>
        <translation>Per pair of readers (Bland-Altman: cases both have read, each reader&apos;s own mean, difference A − B, limits bias ± 1.96 SD)</translation>
    </message>
    <message>
        <source>组内相关系数（每位阅片者都读过的病例，各取本人均值）：%1 个病例，%2 位阅片者</source>
        <translation>Intraclass correlation (cases every reader has read, each reader&apos;s own mean): %1 cases, %2 readers</translation>
    </message>
    <message>
        <source>  %1</source>
        <translation>  %1</translation>
    </message>
    <message>
        <source>阈值（同上病例；阅片者均值达到阈值即为阳性）</source>
        <translation>Thresholds (same cases; positive when a reader&apos;s mean reaches the threshold)</translation>
    </message>
</context>
<context>
    <name>AgreementStatistics</name>
    <message>
        <source>没有读过两次或以上的病例</source>
        <translation>No case was read twice or more</translation>
    </message>
    <message>
        <source>没有两位阅片者都读过的病例</source>
        <translation>No case was read by both readers</translation>
    </message>
    <message>
        <source>两位阅片者都读过的病例只有 1 个，差值的 SD 与置信区间至少要 2 个</source>
        <translation>Only 1 case was read by both readers; the SD of the differences and its confidence interval need at least 2</translation>
    </message>
    <message>
        <source>至少要 2 位阅片者和 2 个每位阅片者都读过的病例</source>
        <translation>At least 2 readers and 2 cases read by every reader are needed</translation>
    </message>
    <message>
        <source>所有读数都相同，没有可分的方差</source>
        <translation>All readings are equal: there is no variance to partition</translation>
    </message>
    <message>
        <source>误差均方为 0（各阅片者之差处处相同），置信区间无从计算</source>
        <translation>The error mean square is 0 (the readers differ equally everywhere): no confidence interval can be computed</translation>
    </message>
    <message>
        <source>F 分布的分位数无法求得，缺少置信区间</source>
        <translation>The quantile of the F distribution could not be found: no confidence interval</translation>
    </message>
    <message>
        <source>至少要 2 位阅片者和 1 个每位阅片者都读过的病例</source>
        <translation>At least 2 readers and 1 case read by every reader are needed</translation>
    </message>
    <message>
        <source>所有判读同属一类，kappa 无定义</source>
        <translation>All judgements fall in one class: kappa is undefined</translation>
    </message>
</context>
<context>
    <name>AgreementWindow</name>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>%1 − %2</source>
        <translation>%1 − %2</translation>
    </message>
    <message>
        <source>阅片者一致性统计</source>
        <translation>Reader agreement statistics</translation>
    </message>
    <message>
        <source>打开其他记录表…</source>
        <translation>Open another table…</translation>
    </message>
    <message>
        <source>统计表</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>阅片者对</source>
        <translation>Pair of readers</translation>
    </message>
    <message>
        <source>Bland-Altman 图</source>
        <translation>Bland-Altman plot</translation>
    </message>
    <message>
        <source>重复读数图</source>
        <translation>Repeat readings plot</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开其他记录表</source>
        <translation>Open another table</translation>
    </message>
    <message>
        <source>测量记录表 (*.csv);;所有文件 (*)</source>
        <translation>Measurement tables (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>导出统计</source>
        <translation>Export the statistics</translation>
    </message>
    <message>
        <source>PDF 报告 (*.pdf)</source>
        <translation>PDF reports (*.pdf)</translation>
    </message>
    <message>
        <source>没有可导出的记录表</source>
        <translation>There is no table to export</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>已导出：%1 和 %2</source>
        <translation>Exported: %1 and %2</translation>
    </message>
    <message>
        <source>统计…</source>
        <translation>Statistics…</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>检查测量记录表的每一行，不打开窗口</source>
        <translation>Check every row of the measurement table, without opening a window</translation>
    </message>
    <message>
        <source>计算阅片者内与阅片者间的一致性（百分点），不打开窗口</source>
        <translation>Compute intra- and inter-reader agreement (percentage points), without opening a window</translation>
    </message>
    <message>
        <source>与 --stats 一起：输出一个 JSON 对象</source>
        <translation>With --stats: print one JSON object</translation>
    </message>
    <message>
        <source>向PACS发送回应测试（C-ECHO），不打开窗口</source>
        <translation>Send a verification (C-ECHO) to the PACS, without opening a window</translation>
    </message>
    <message>
        <source>在PACS中查找检查（按 --patient-id、--name 姓名（可用 * 和 ?）、--date、--modality），每个检查一行CSV：检查UID、日期、病人编号、姓名、描述、图像数</source>
        <translation>Find studies in the PACS (by --patient-id, --name name (* and ? allowed), --date, --modality), one CSV line per study: study UID, date, patient ID, name, description, number of images</translation>
    </message>
    <message>
        <source>--pacs-find 的病人编号</source>
        <translation>Patient ID for --pacs-find</translation>
    </message>
    <message>
        <source>--pacs-find 的检查日期：yyyyMMdd-yyyyMMdd，可省去一端</source>
        <translation>Study date for --pacs-find: yyyyMMdd-yyyyMMdd, either end may be left out</translation>
    </message>
    <message>
        <source>--pacs-find 的检查类型，如 DX、CR</source>
        <translation>Modality for --pacs-find, such as DX, CR</translation>
    </message>
    <message>
        <source>把这个检查的图像从PACS取到随后写出的文件夹</source>
        <translation>Retrieve this study&apos;s images from the PACS into the folder given after it</translation>
    </message>
    <message>
        <source>把发件箱（config/outbox）里等待的文件发送到PACS</source>
        <translation>Send the files waiting in the outbox (config/outbox) to the PACS</translation>
    </message>
    <message>
        <source>这一次所用的PACS，不改设置</source>
        <translation>The PACS for this run, leaving the settings unchanged</translation>
    </message>
    <message>
        <source>这一次所用的本机AE名称，不改设置</source>
        <translation>The own AE title for this run, leaving the settings unchanged</translation>
    </message>
    <message>
        <source>要重新打开的行：其 row_id，或 --verify 所示的行号</source>
        <translation>The row to reopen: its row_id, or its row number as --verify shows it</translation>
    </message>
    <message>
        <source>只恢复影像及其位置和显示，不恢复标志点、各点和比例</source>
        <translation>Restore only the images with their placement and display, not the landmarks, points and ratio</translation>
    </message>
    <message>
        <source>界面语言：zh 中文，en 英文（默认依次取菜单中所选、系统语言）</source>
        <translation>Interface language: zh Chinese, en English (by default the one chosen in the menu, else the system&apos;s)</translation>
    </message>
    <message>
        <source>Velmaris：骨科影像上的比例测量</source>
        <translation>Velmaris: ratio measurement on orthopaedic images</translation>
    </message>
    <message>
        <source>显示这些选项</source>
        <translation>Show these options</translation>
    </message>
    <message>
        <source>显示版本</source>
        <translation>Show the version</translation>
    </message>
    <message>
        <source>--lang 只能是 zh 或 en：“%1”</source>
        <translation>--lang must be zh or en: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--reopen 与 --verify 不能同时使用</source>
        <translation>--reopen and --verify cannot be used together</translation>
    </message>
    <message>
        <source>--reopen 与 --stats 不能同时使用</source>
        <translation>--reopen and --stats cannot be used together</translation>
    </message>
    <message>
        <source>--reopen 需要 --row 指明要重新打开的行</source>
        <translation>--reopen needs --row to name the row to reopen</translation>
    </message>
    <message>
        <source>--row 不能为空</source>
        <translation>--row cannot be empty</translation>
    </message>
    <message>
        <source>--%1 只能与 --reopen 一起使用</source>
        <translation>--%1 can only be used with --reopen</translation>
    </message>
    <message>
        <source>--%1 只能给一次</source>
        <translation>--%1 can be given only once</translation>
    </message>
    <message>
        <source>无法重新打开测量：%1</source>
        <translation>Cannot reopen the measurement: %1</translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>--json 只能与 --stats 一起使用</source>
        <translation>--json can only be used with --stats</translation>
    </message>
    <message>
        <source>--stats 与 --verify 不能同时使用</source>
        <translation>--stats and --verify cannot be used together</translation>
    </message>
    <message>
        <source>--pacs-echo、--pacs-find、--pacs-get、--pacs-send 一次只能用一个
</source>
        <translation>Only one of --pacs-echo, --pacs-find, --pacs-get, --pacs-send at a time
</translation>
    </message>
    <message>
        <source>--pacs-get 检查UID 之后要写出存放图像的文件夹
</source>
        <translation>--pacs-get STUDY_UID must be followed by the folder for the images
</translation>
    </message>
    <message>
        <source>测量记录表.csv</source>
        <translation>measurements.csv</translation>
    </message>
    <message>
        <source>起-止</source>
        <translation>from-to</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>modality</translation>
    </message>
    <message>
        <source>检查UID</source>
        <translation>STUDY_UID</translation>
    </message>
    <message>
        <source>AET@主机:端口</source>
        <translation>AET@host:port</translation>
    </message>
    <message>
        <source>AE名称</source>
        <translation>AE_TITLE</translation>
    </message>
    <message>
        <source>启动时重新打开该表中 --row 所指的一次测量，仅供查看；也可给出保存时写出的 DICOM 报告（.dcm），不需 --row</source>
        <translation>At start, reopen the measurement of this table that --row names, for review only; or a DICOM report (.dcm) a save wrote, without --row</translation>
    </message>
    <message>
        <source>--row 不能与 DICOM 报告一起使用：报告只有一次测量</source>
        <translation>--row cannot be used with a DICOM report: a report holds one measurement</translation>
    </message>
    <message>
        <source>这一次运行的阅片者（测量记录表的 user 列），不改设置</source>
        <translation>The reader for this run (the measurement table&apos;s user column), leaving the settings unchanged</translation>
    </message>
    <message>
        <source>--reader 不能为空</source>
        <translation>--reader cannot be empty</translation>
    </message>
    <message>
        <source>名字</source>
        <translation>NAME</translation>
    </message>
</context>
<context>
    <name>DecoderProcess</name>
    <message>
        <source>医学影像“%1”无法解码：解码过程意外终止，文件可能已损坏！</source>
        <translation>Medical image &quot;%1&quot; cannot be decoded: the decoder ended unexpectedly; the file may be damaged!</translation>
    </message>
    <message>
        <source>医学影像“%1”无法解码：无法启动解码进程！</source>
        <translation>Medical image &quot;%1&quot; cannot be decoded: the decoder process could not be started!</translation>
    </message>
    <message>
        <source>已取消打开医学影像“%1”。</source>
        <translation>Opening medical image &quot;%1&quot; was cancelled.</translation>
    </message>
    <message>
        <source>医学影像“%1”解码超时（超过%2秒），已停止解码，文件可能已损坏！</source>
        <translation>Decoding medical image &quot;%1&quot; took too long (over %2 s) and was stopped; the file may be damaged!</translation>
    </message>
</context>
<context>
    <name>DicomFileWriter</name>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>DicomImageReader</name>
    <message>
        <source>医学影像“%1”的 DICOM 数据不完整或已损坏，无法加载！</source>
        <translation>The DICOM data of medical image &quot;%1&quot; is incomplete or damaged; it cannot be loaded!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：图像数据无法解码！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the image data cannot be decoded!</translation>
    </message>
    <message>
        <source>医学影像“%1”的 DICOM 数据结构嵌套超过%2层，可能已损坏，无法加载！</source>
        <translation>The DICOM data of medical image &quot;%1&quot; is nested more than %2 levels deep and may be damaged; it cannot be loaded!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：不支持该文件的传输语法（未知的传输语法 %2）！</source>
        <translation>Cannot read medical image &quot;%1&quot;: its transfer syntax is not supported (unknown transfer syntax %2)!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：不支持该文件的传输语法（%2）！</source>
        <translation>Cannot read medical image &quot;%1&quot;: its transfer syntax is not supported (%2)!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：DICOM 文件中没有像素数据！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the DICOM file has no pixel data!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：不支持光度解释“%2”！</source>
        <translation>Cannot read medical image &quot;%1&quot;: photometric interpretation &quot;%2&quot; is not supported!</translation>
    </message>
    <message>
        <source>（缺失）</source>
        <translation>(missing)</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：图像尺寸无效或文件头不完整！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the image size is invalid or the header is incomplete!</translation>
    </message>
    <message>
        <source>医学影像“%1”过大（%2 × %3 像素），超过%4百万像素的上限，无法加载！</source>
        <translation>Medical image &quot;%1&quot; is too large (%2 × %3 pixels), over the limit of %4 megapixels; it cannot be loaded!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：不支持的位深（每样本 %2 位，%3 个样本）！</source>
        <translation>Cannot read medical image &quot;%1&quot;: unsupported bit depth (%2 bits per sample, %3 samples)!</translation>
    </message>
    <message>
        <source>医学影像“%1”的像素数据不完整，无法加载！</source>
        <translation>The pixel data of medical image &quot;%1&quot; is incomplete; it cannot be loaded!</translation>
    </message>
    <message>
        <source>像素间距 (0028,0030)</source>
        <translation>Pixel Spacing (0028,0030)</translation>
    </message>
    <message>
        <source>成像器像素间距 (0018,1164)</source>
        <translation>Imager Pixel Spacing (0018,1164)</translation>
    </message>
    <message>
        <source>文件中的窗宽窗位无效，已改用图像的灰度范围显示。</source>
        <translation> The window in the file is invalid; the image is shown over its grey-level range instead.</translation>
    </message>
    <message>
        <source>内存不足，无法加载医学影像“%1”（%2 × %3 像素）！</source>
        <translation>Not enough memory to load medical image &quot;%1&quot; (%2 × %3 pixels)!</translation>
    </message>
</context>
<context>
    <name>DicomInstance</name>
    <message>
        <source>无法读取 %1 的 DICOM 标识：%2</source>
        <translation>Cannot read the DICOM identity of %1: %2</translation>
    </message>
    <message>
        <source>缺少 %1</source>
        <translation>%1 is missing</translation>
    </message>
    <message>
        <source>解码超时（超过%1秒），已停止读取，文件可能已损坏！</source>
        <translation>reading it took too long (over %1 s) and was stopped; the file may be damaged!</translation>
    </message>
    <message>
        <source>无法解码：读取它的过程意外终止，文件可能已损坏！</source>
        <translation>cannot be decoded: its reading ended unexpectedly; the file may be damaged!</translation>
    </message>
</context>
<context>
    <name>DisplayAdjustDialog</name>
    <message>
        <source>%1 超出%2，未采用，仍为 %3</source>
        <translation>%1 is outside %2; not applied, still %3</translation>
    </message>
    <message>
        <source>范围 %1 – %2</source>
        <translation>range %1 – %2</translation>
    </message>
    <message>
        <source>亮度/对比度</source>
        <translation>Brightness/contrast</translation>
    </message>
    <message>
        <source>窗位</source>
        <translation>Window centre</translation>
    </message>
    <message>
        <source>窗宽</source>
        <translation>Window width</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DurableFile</name>
    <message>
        <source>未知原因</source>
        <translation>unknown reason</translation>
    </message>
    <message>
        <source>已有同名的文件</source>
        <translation>a file of that name exists</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>是文件夹</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>路径中有一部分不是文件夹</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>符号链接层数过多</source>
        <translation>too many levels of symbolic links</translation>
    </message>
    <message>
        <source>打开的文件过多</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>the file exists</translation>
    </message>
    <message>
        <source>设备或资源忙</source>
        <translation>device or resource busy</translation>
    </message>
    <message>
        <source>无效的参数</source>
        <translation>invalid argument</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>%1（错误码 %2）</source>
        <translation>%1 (error code %2)</translation>
    </message>
</context>
<context>
    <name>ImageOpening</name>
    <message>
        <source>正在解码医学影像“%1”……按 Esc 键取消</source>
        <translation>Decoding medical image &quot;%1&quot;… press Esc to cancel</translation>
    </message>
    <message>
        <source>已取消打开医学影像“%1”。</source>
        <translation>Opening medical image &quot;%1&quot; was cancelled.</translation>
    </message>
</context>
<context>
    <name>LogWriter</name>
    <message>
        <source>无法创建日志文件夹 %1：%2</source>
        <translation>Cannot create the log folder %1: %2</translation>
    </message>
    <message>
        <source>无法写入日志文件 %1：%2</source>
        <translation>Cannot write the log file %1: %2</translation>
    </message>
    <message>
        <source>只写入了 %1 字节，共 %2 字节</source>
        <translation>only %1 of %2 bytes were written</translation>
    </message>
    <message>
        <source>；无法截去已写入的部分：%1</source>
        <translation>; the part written could not be cut off: %1</translation>
    </message>
</context>
<context>
    <name>Loupe</name>
    <message>
        <source>放大镜</source>
        <translation>Loupe</translation>
    </message>
    <message>
        <source>此处无医学影像</source>
        <translation>No medical image here</translation>
    </message>
    <message>
        <source>源图像素 %1, %2</source>
        <translation>Source pixel %1, %2</translation>
    </message>
</context>
<context>
    <name>MainGuide</name>
    <message>
        <source>MainGuide</source>
        <translation>MainGuide</translation>
    </message>
    <message>
        <source>Quendaro</source>
        <translation>Quendaro</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>下次启动时界面为英文</source>
        <translation>The next start will be in English.</translation>
    </message>
    <message>
        <source>下次启动时界面为中文</source>
        <translation>The next start will be in Chinese.</translation>
    </message>
    <message>
        <source>语言 / Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Velmaris</source>
        <translation>Velmaris</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>就绪...</source>
        <translation>Ready...</translation>
    </message>
    <message>
        <source>程序的提示、测量的比值与其警告</source>
        <translation>The program&apos;s messages, the measured ratio and its warnings</translation>
    </message>
    <message>
        <source>状态栏：%1</source>
        <translation>Status line: %1</translation>
    </message>
    <message>
        <source>测量结果的大字提示，按 Esc 或 Enter 关闭</source>
        <translation>The measurement&apos;s result in large letters; Esc or Enter closes it</translation>
    </message>
</context>
<context>
    <name>MarkLayer</name>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>MeasurementCsv</name>
    <message>
        <source>%1 不是有限的数：“%2”</source>
        <translation>%1 is not a finite number: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 不是 %2 到 %3 的整数：“%4”</source>
        <translation>%1 is not a whole number from %2 to %3: &quot;%4&quot;</translation>
    </message>
    <message>
        <source>%1 有值，但 %2</source>
        <translation>%1 has a value, but %2</translation>
    </message>
    <message>
        <source>%1 为空，同组的 %2 却有值</source>
        <translation>%1 is empty, yet %2 of the same group has a value</translation>
    </message>
    <message>
        <source>%1 有值，但该点不在任何影像上</source>
        <translation>%1 has a value, but the point lies on no image</translation>
    </message>
    <message>
        <source>没有第%1张影像</source>
        <translation>there is no image %1</translation>
    </message>
    <message>
        <source>%1 或 %2 不是正数</source>
        <translation>%1 or %2 is not positive</translation>
    </message>
    <message>
        <source>%1 不是 DICOM 标签：“%2”</source>
        <translation>%1 is not a DICOM tag: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>无法写入测量记录表 %1：%2</source>
        <translation>Cannot write the measurement table %1: %2</translation>
    </message>
    <message>
        <source>有 %1 个字段，应为 %2 个</source>
        <translation>has %1 fields, should have %2</translation>
    </message>
    <message>
        <source>time 不是带时区偏移的 ISO 8601 时间：“%1”</source>
        <translation>time is not an ISO 8601 time with a time-zone offset: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 不是 SHA-256 值：“%2”</source>
        <translation>%1 is not a SHA-256 value: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 不是正数</source>
        <translation>%1 is not positive</translation>
    </message>
    <message>
        <source>%1 不是 DICOM UID：“%2”</source>
        <translation>%1 is not a DICOM UID: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 有值，但该影像未加载</source>
        <translation>%1 has a value, but that image was not loaded</translation>
    </message>
    <message>
        <source>%1 不是 UUID：“%2”</source>
        <translation>%1 is not a UUID: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 既不是 UUID 也不是行号：“%2”</source>
        <translation>%1 is neither a UUID nor a row number: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>测量记录有误，未写入测量记录表 %1：%2</source>
        <translation>The measurement record is faulty and was not written to the measurement table %1: %2</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1：%2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>只写入了 %1 字节，共 %2 字节</source>
        <translation>only %1 of %2 bytes were written</translation>
    </message>
    <message>
        <source>写入后读回的内容与写入的不同</source>
        <translation>what was read back after writing differs from what was written</translation>
    </message>
</context>
<context>
    <name>MeasurementCsv::Reader</name>
    <message>
        <source>含有不是 UTF-8 的字节</source>
        <translation>contains bytes that are not UTF-8</translation>
    </message>
    <message>
        <source>行长超过 %1 字节，不是程序写的行</source>
        <translation>the line is longer than %1 bytes: not a line the program wrote</translation>
    </message>
    <message>
        <source>含有空字节（NUL），行未写完整或已损坏</source>
        <translation>contains a null byte (NUL): the line is incomplete or damaged</translation>
    </message>
    <message>
        <source>引号没有闭合，行未写完整</source>
        <translation>a quote is not closed: the line is incomplete</translation>
    </message>
    <message>
        <source>引号位置不对</source>
        <translation>a quote is out of place</translation>
    </message>
    <message>
        <source>行末没有换行，行未写完整</source>
        <translation>no line break at the end: the line is incomplete</translation>
    </message>
</context>
<context>
    <name>MeasurementDicom</name>
    <message>
        <source>影像%1（%2）在测量时未能读取，无法在 DICOM 报告中引用</source>
        <translation>Image %1 (%2) could not be read when measured and cannot be referenced in the DICOM report</translation>
    </message>
    <message>
        <source>影像%1（%2）在测量后已改变，无法在 DICOM 报告中引用</source>
        <translation>Image %1 (%2) has changed since it was measured and cannot be referenced in the DICOM report</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1 中没有可用的报告文件名</source>
        <translation>no report file name is free in %1</translation>
    </message>
    <message>
        <source>影像属于不同病人，DICOM 报告使用匿名病人。</source>
        <translation> The images belong to different patients; the DICOM report uses an anonymous patient.</translation>
    </message>
    <message>
        <source>影像未标明病人，DICOM 报告使用匿名病人。</source>
        <translation> The images name no patient; the DICOM report uses an anonymous patient.</translation>
    </message>
</context>
<context>
    <name>MeasurementPicture</name>
    <message>
        <source>P3（在图外）</source>
        <translation>P3 (outside the picture)</translation>
    </message>
    <message>
        <source>没有可保存的标注图片</source>
        <translation>there is no annotated picture to save</translation>
    </message>
    <message>
        <source>无法生成标注图片：%1</source>
        <translation>Cannot make the annotated picture: %1</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1：%2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>无法写入标注图片 %1：%2</source>
        <translation>Cannot write the annotated picture %1: %2</translation>
    </message>
</context>
<context>
    <name>MeasurementReport</name>
    <message>
        <source>测量尚未完成，没有可写入报告的比例</source>
        <translation>The measurement is not finished: there is no ratio to report</translation>
    </message>
    <message>
        <source>%1 不在可引用的影像上，未给出其坐标</source>
        <translation>%1 is not on an image that can be referenced; its coordinates are left out</translation>
    </message>
    <message>
        <source>长度以毫米计，像素间距取自影像%1的 %2</source>
        <translation>Lengths in millimetres, pixel spacing from %2 of image %1</translation>
    </message>
    <message>
        <source>长度以影像%1的源像素计：该影像未给出像素间距</source>
        <translation>Lengths in source pixels of image %1: the image gives no pixel spacing</translation>
    </message>
    <message>
        <source>P1 与 P2 不在同一张影像上，未给出长度</source>
        <translation>P1 and P2 are not on the same image; no lengths are given</translation>
    </message>
    <message>
        <source>P1P3占P1P2的百分比</source>
        <translation>Ratio P1P3/P1P2</translation>
    </message>
    <message>
        <source>P3 不在 P1、P2 所在的影像内，未给出其坐标</source>
        <translation>P3 is not within the image of P1 and P2; its coordinates are left out</translation>
    </message>
    <message>
        <source>影像属于不同病人，报告使用以病例哈希值生成的匿名病人 ID</source>
        <translation>The images belong to different patients; the report uses an anonymous patient ID made from the case&apos;s hash</translation>
    </message>
    <message>
        <source>影像未标明病人，报告使用以病例哈希值生成的匿名病人 ID</source>
        <translation>The images name no patient; the report uses an anonymous patient ID made from the case&apos;s hash</translation>
    </message>
    <message>
        <source>无法生成测量报告：%1</source>
        <translation>Cannot make the measurement report: %1</translation>
    </message>
</context>
<context>
    <name>MeasurementReportReader</name>
    <message>
        <source>应有 3 行，实有 %1 行</source>
        <translation>should have 3 rows, has %1</translation>
    </message>
    <message>
        <source>表头不是测量记录表的表头</source>
        <translation>the header is not a measurement table&apos;s header</translation>
    </message>
    <message>
        <source>记录有 %1 列，表头有 %2 列</source>
        <translation>the record has %1 columns, the header %2</translation>
    </message>
    <message>
        <source>缺少影像的 SOP 实例 UID</source>
        <translation>the images&apos; SOP instance UIDs are missing</translation>
    </message>
    <message>
        <source>找不到文件 %1</source>
        <translation>File %1 not found</translation>
    </message>
    <message>
        <source>%1 不是 DICOM 文件</source>
        <translation>%1 is not a DICOM file</translation>
    </message>
    <message>
        <source>%1 有 %2 字节，不是本程序写的测量报告</source>
        <translation>%1 has %2 bytes: not a measurement report this program writes</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 不是 DICOM 结构化报告（%2）</source>
        <translation>%1 is not a DICOM structured report (%2)</translation>
    </message>
    <message>
        <source>%1 不是影像测量报告（TID 1500）</source>
        <translation>%1 is not an imaging measurement report (TID 1500)</translation>
    </message>
    <message>
        <source>%1 中没有本程序的 P1P3/P1P2 比例（编码 %2）</source>
        <translation>%1 holds no P1P3/P1P2 ratio of this program (code %2)</translation>
    </message>
    <message>
        <source>%1 中没有本程序保存的测量记录（影像的位置、显示和各点），无法恢复测量</source>
        <translation>%1 holds no measurement record saved by this program (the images&apos; placement, display and points); the measurement cannot be restored</translation>
    </message>
    <message>
        <source>%1 中的测量记录无法读取：%2</source>
        <translation>The measurement record in %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>%1 中的比例（%2%）与其测量记录不符</source>
        <translation>The ratio in %1 (%2%) does not agree with its measurement record</translation>
    </message>
    <message>
        <source>%1 解码超时（超过%2秒），已停止读取，文件可能已损坏！</source>
        <translation>Reading %1 took too long (over %2 s) and was stopped; the file may be damaged!</translation>
    </message>
    <message>
        <source>%1 无法解码：读取它的过程意外终止，文件可能已损坏！</source>
        <translation>%1 cannot be decoded: its reading ended unexpectedly; the file may be damaged!</translation>
    </message>
</context>
<context>
    <name>MeasurementSaver</name>
    <message>
        <source>支点1</source>
        <translation>Landmark 1</translation>
    </message>
    <message>
        <source>支点2</source>
        <translation>Landmark 2</translation>
    </message>
    <message>
        <source>注意：%1不在任何影像上，记录中未填其影像与源图像素。</source>
        <translation> Note: %1 lies on no image; its image and source pixel are left empty in the record.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>该测量自%1保存后未改变，未重复写入测量记录表和标注图片。</source>
        <translation> This measurement has not changed since it was saved at %1; the measurement table and the annotated picture were not written again.</translation>
    </message>
    <message>
        <source>保存数据成功！</source>
        <translation>Data saved!</translation>
    </message>
    <message>
        <source>测量数据未保存：%1</source>
        <translation>Measurement data not saved: %1</translation>
    </message>
    <message>
        <source>测量记录表未保存，未写入 DICOM 报告</source>
        <translation>the measurement table was not saved, so no DICOM report was written</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>log</translation>
    </message>
    <message>
        <source>测量记录表</source>
        <translation>measurement table</translation>
    </message>
    <message>
        <source>标注图片</source>
        <translation>annotated picture</translation>
    </message>
    <message>
        <source>DICOM 报告</source>
        <translation>DICOM report</translation>
    </message>
    <message>
        <source>DICOM 影像引用</source>
        <translation>DICOM image references</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>测量数据未完整保存：已保存%1，未保存%2：%3</source>
        <translation>Measurement data only partly saved: saved %1, not saved %2: %3</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>MeasurementVerifier</name>
    <message>
        <source>%1_file 不是绝对路径：“%2”</source>
        <translation>%1_file is not an absolute path: &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 保存时未能计算 SHA-256</source>
        <translation>the SHA-256 of %1 could not be computed when saved</translation>
    </message>
    <message>
        <source>%1 的文件已不存在，未校验 SHA-256</source>
        <translation>the file of %1 no longer exists; SHA-256 not checked</translation>
    </message>
    <message>
        <source>%1 不是普通文件，未校验 SHA-256</source>
        <translation>%1 is not a regular file; SHA-256 not checked</translation>
    </message>
    <message>
        <source>%1 的文件无法读取（%2），未校验 SHA-256</source>
        <translation>the file of %1 cannot be read (%2); SHA-256 not checked</translation>
    </message>
    <message>
        <source>%1 的 SHA-256 不符（现为 %2）</source>
        <translation>the SHA-256 of %1 differs (now %2)</translation>
    </message>
    <message>
        <source>%1 的网格坐标不符：记录 %2，重算 %3</source>
        <translation>grid coordinates of %1 differ: recorded %2, recomputed %3</translation>
    </message>
    <message>
        <source>%1_picture 为 %2，但没有第%2张影像</source>
        <translation>%1_picture is %2, but there is no image %2</translation>
    </message>
    <message>
        <source>第%1张影像的大小不是正数，无法重算 %2 的影像像素坐标</source>
        <translation>the size of image %1 is not positive; the source pixel coordinates of %2 cannot be recomputed</translation>
    </message>
    <message>
        <source>%1 的影像像素坐标不符：记录 %2，重算 %3</source>
        <translation>source pixel coordinates of %1 differ: recorded %2, recomputed %3</translation>
    </message>
    <message>
        <source>%1 的影像像素坐标 %2 在第%3张影像（%4 × %5 像素）之外</source>
        <translation>source pixel coordinates %2 of %1 lie outside image %3 (%4 × %5 pixels)</translation>
    </message>
    <message>
        <source>warnings 不符：记录“%1”，重算“%2”</source>
        <translation>warnings differ: recorded &quot;%1&quot;, recomputed &quot;%2&quot;</translation>
    </message>
    <message>
        <source>没有两个支点和 P1、P2，却记有 P3、比例、t 或交角</source>
        <translation>P3, ratio, t or crossing angle recorded without two landmarks and P1, P2</translation>
    </message>
    <message>
        <source>参考线与 P1P2 没有唯一交点，却记有 P3、比例、t 或交角</source>
        <translation>P3, ratio, t or crossing angle recorded although the reference line and P1P2 have no single crossing</translation>
    </message>
    <message>
        <source>p3 为空，重算为 %1</source>
        <translation>p3 is empty, recomputed as %1</translation>
    </message>
    <message>
        <source>P3 不符：记录 %1，重算 %2</source>
        <translation>P3 differs: recorded %1, recomputed %2</translation>
    </message>
    <message>
        <source>p3 的网格坐标不符：记录 %1，重算 %2</source>
        <translation>grid coordinates of p3 differ: recorded %1, recomputed %2</translation>
    </message>
    <message>
        <source>t 为空，重算为 %1</source>
        <translation>t is empty, recomputed as %1</translation>
    </message>
    <message>
        <source>t 不符：记录 %1，重算 %2</source>
        <translation>t differs: recorded %1, recomputed %2</translation>
    </message>
    <message>
        <source>ratio 为空，重算为 %1</source>
        <translation>ratio is empty, recomputed as %1</translation>
    </message>
    <message>
        <source>ratio 不符：记录 %1，重算 %2</source>
        <translation>ratio differs: recorded %1, recomputed %2</translation>
    </message>
    <message>
        <source>crossing_angle 为空，重算为 %1</source>
        <translation>crossing_angle is empty, recomputed as %1</translation>
    </message>
    <message>
        <source>crossing_angle 不符：记录 %1，重算 %2</source>
        <translation>crossing_angle differs: recorded %1, recomputed %2</translation>
    </message>
    <message>
        <source>行中没有 scene_units_per_pixel，未校验灵敏度警告</source>
        <translation>the row has no scene_units_per_pixel; the sensitivity warning was not checked</translation>
    </message>
    <message>
        <source>未检查任何行</source>
        <translation>No row checked</translation>
    </message>
    <message>
        <source>共检查 %1 行，其中 %2 行不符；表未能读完</source>
        <translation>%1 rows checked, %2 of them differ; the table could not be read to the end</translation>
    </message>
    <message>
        <source>共检查 %1 行，全部符合</source>
        <translation>%1 rows checked, all agree</translation>
    </message>
    <message>
        <source>共检查 %1 行，其中 %2 行不符</source>
        <translation>%1 rows checked, %2 of them differ</translation>
    </message>
    <message>
        <source>revises 指向的“%1”不是表中更早的一行</source>
        <translation>revises names &quot;%1&quot;, which is not an earlier row of the table</translation>
    </message>
    <message>
        <source>row_id 与第%1行相同</source>
        <translation>row_id is the same as in row %1</translation>
    </message>
    <message>
        <source>有 %1 个字段，应为 %2 个</source>
        <translation>has %1 fields, should have %2</translation>
    </message>
    <message>
        <source>picture 不是程序写的图片名：“%1”</source>
        <translation>picture is not a picture name the program writes: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>无法读取：是文件夹</source>
        <translation>cannot be read: it is a folder</translation>
    </message>
    <message>
        <source>无法读取：不是普通文件</source>
        <translation>cannot be read: not a regular file</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>cannot be read: %1</translation>
    </message>
    <message>
        <source>文件是空的，没有表头和测量记录</source>
        <translation>the file is empty: no header and no measurements</translation>
    </message>
    <message>
        <source>第1行不是测量记录表的表头</source>
        <translation>row 1 is not the header of a measurement table</translation>
    </message>
    <message>
        <source>第%1行：</source>
        <translation>Row %1: </translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>不符：%1</source>
        <translation>differs: %1</translation>
    </message>
    <message>
        <source>%1：第%2行之后无法读取：%3</source>
        <translation>%1: cannot be read after row %2: %3</translation>
    </message>
    <message>
        <source>表中只有表头，没有测量记录</source>
        <translation>the table has only its header, no measurements</translation>
    </message>
    <message>
        <source>用法：tarnwick --verify 测量记录表.csv</source>
        <translation>Usage: tarnwick --verify measurements.csv</translation>
    </message>
</context>
<context>
    <name>MeasurementWarnings</name>
    <message>
        <source>P3在线段P1P2之外，位于P1一侧</source>
        <translation>P3 lies outside segment P1P2, beyond P1</translation>
    </message>
    <message>
        <source>P3在线段P1P2之外，位于P2一侧</source>
        <translation>P3 lies outside segment P1P2, beyond P2</translation>
    </message>
    <message>
        <source>两线夹角仅%1°，小于10°</source>
        <translation>the lines cross at only %1°, less than 10°</translation>
    </message>
    <message>
        <source>任一点移动1个屏幕像素，比例变化超过0.01</source>
        <translation>moving any point by 1 screen pixel changes the ratio by more than 0.01</translation>
    </message>
    <message>
        <source>P3在P1外侧</source>
        <translation>P3 beyond P1</translation>
    </message>
    <message>
        <source>P3在P2外侧</source>
        <translation>P3 beyond P2</translation>
    </message>
    <message>
        <source>夹角过小</source>
        <translation>shallow crossing</translation>
    </message>
    <message>
        <source>对位置误差敏感</source>
        <translation>sensitive to placement</translation>
    </message>
    <message>
        <source>P1与P2位于同一位置，无法确定P1P2所在直线，未计算比例！</source>
        <translation>P1 and P2 are at the same place: the line through P1P2 is undefined, no ratio computed!</translation>
    </message>
    <message>
        <source>参考线与P1P2所在直线平行或重合，两线没有唯一交点，未计算比例！</source>
        <translation>The reference line and the line through P1P2 are parallel or coincide: they have no single crossing, no ratio computed!</translation>
    </message>
</context>
<context>
    <name>MedicalImageReader</name>
    <message>
        <source>内存不足，无法加载医学影像“%1”（%2 × %3 像素）！</source>
        <translation>Not enough memory to load medical image &quot;%1&quot; (%2 × %3 pixels)!</translation>
    </message>
    <message>
        <source>内存不足，无法加载医学影像“%1”！</source>
        <translation>Not enough memory to load medical image &quot;%1&quot;!</translation>
    </message>
    <message>
        <source>医学影像“%1”过大（%2 × %3 像素），超过%4百万像素的上限，无法加载！</source>
        <translation>Medical image &quot;%1&quot; is too large (%2 × %3 pixels), over the limit of %4 megapixels; it cannot be loaded!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：文件不存在或不是文件！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the file does not exist or is not a file!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：没有读取该文件的权限！</source>
        <translation>Cannot read medical image &quot;%1&quot;: no permission to read the file!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：文件无法打开（%2）！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the file cannot be opened (%2)!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：文件为空！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the file is empty!</translation>
    </message>
    <message>
        <source>医学影像“%1”的文件过大（%2 MB），超过%3 MB的上限，无法加载！</source>
        <translation>The file of medical image &quot;%1&quot; is too large (%2 MB), over the limit of %3 MB; it cannot be loaded!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：图像尺寸无效或文件头不完整！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the image size is invalid or the header is incomplete!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：图像数据无法解码！</source>
        <translation>Cannot read medical image &quot;%1&quot;: the image data cannot be decoded!</translation>
    </message>
    <message>
        <source>医学影像“%1”已损坏（数据不完整或有误），无法加载！</source>
        <translation>Medical image &quot;%1&quot; is damaged (incomplete or faulty data); it cannot be loaded!</translation>
    </message>
    <message>
        <source>医学影像“%1”的扫描段超过%2个的上限，可能已损坏，无法加载！</source>
        <translation>Medical image &quot;%1&quot; has more than %2 scans and may be damaged; it cannot be loaded!</translation>
    </message>
    <message>
        <source>无法读取医学影像“%1”：不是可识别的图像文件！</source>
        <translation>Cannot read medical image &quot;%1&quot;: not a recognised image file!</translation>
    </message>
</context>
<context>
    <name>MenuBarFrame</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>联动操作</source>
        <translation>Linked operation</translation>
    </message>
    <message>
        <source>显示坐标信息</source>
        <translation>Show coordinates</translation>
    </message>
    <message>
        <source>锁定影像</source>
        <translation>Lock images</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>打开医学影像</source>
        <translation>Open a medical image</translation>
    </message>
    <message>
        <source>选择一张医学影像放入工作区</source>
        <translation>Choose a medical image to place in the workspace</translation>
    </message>
    <message>
        <source>保存测量数据</source>
        <translation>Save the measurement</translation>
    </message>
    <message>
        <source>把测量写入日志、测量表和标注图片</source>
        <translation>Write the measurement into the log, the measurement table and the annotated picture</translation>
    </message>
    <message>
        <source>显示软件版本与简介</source>
        <translation>Show the version and a short description</translation>
    </message>
    <message>
        <source>打开用户使用说明书</source>
        <translation>Open the user manual</translation>
    </message>
    <message>
        <source>锁定后影像不能移动、缩放或旋转</source>
        <translation>Locked images cannot be moved, scaled or rotated</translation>
    </message>
    <message>
        <source>在状态栏显示光标处的网格坐标，在放大镜中显示源图像素</source>
        <translation>Show the grid coordinates under the pointer in the status line, and the source pixel in the loupe</translation>
    </message>
    <message>
        <source>联动操作的开关，目前不改变工作区</source>
        <translation>Switch for linked operation; it changes nothing in the workspace at present</translation>
    </message>
    <message>
        <source>%1（快捷键 %2）</source>
        <translation>%1 (shortcut %2)</translation>
    </message>
</context>
<context>
    <name>OpertaionFrame</name>
    <message>
        <source>拖动</source>
        <translation>Drag</translation>
    </message>
    <message>
        <source>调整影像</source>
        <translation>Adjust image</translation>
    </message>
    <message>
        <source>拖动支点</source>
        <translation>Drag landmark</translation>
    </message>
    <message>
        <source>拖动测量点</source>
        <translation>Drag point</translation>
    </message>
    <message>
        <source>调整线段</source>
        <translation>Adjust segment</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>重新测量</source>
        <translation>Measure again</translation>
    </message>
    <message>
        <source>打开测量记录…</source>
        <translation>Open measurement records…</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Revise</translation>
    </message>
    <message>
        <source>选择医学影像</source>
        <translation>Choose a medical image</translation>
    </message>
    <message>
        <source>影像文件 files(*.jpg);;DICOM 影像 (*.dcm *.dicom);;所有文件 (*)</source>
        <translation>Image files (*.jpg);;DICOM images (*.dcm *.dicom);;All files (*)</translation>
    </message>
    <message>
        <source>重新打开的测量仅供查看：请先在右键菜单中点击“修改”</source>
        <translation>A reopened measurement is for review only: first choose &quot;Revise&quot; in the right-click menu</translation>
    </message>
    <message>
        <source>从PACS打开…</source>
        <translation>Open from PACS…</translation>
    </message>
    <message>
        <source>PACS 设置…</source>
        <translation>PACS settings…</translation>
    </message>
    <message>
        <source>重新发送</source>
        <translation>Send again</translation>
    </message>
    <message>
        <source>PACS设置已保存</source>
        <translation>PACS settings saved</translation>
    </message>
    <message>
        <source>正在向PACS发送发件箱里的文件…</source>
        <translation>Sending the files in the outbox to the PACS…</translation>
    </message>
    <message>
        <source>发件箱正在发送</source>
        <translation>The outbox is being sent</translation>
    </message>
    <message>
        <source>发件箱是空的</source>
        <translation>The outbox is empty</translation>
    </message>
    <message>
        <source>P1P3占P1P2的百分比为</source>
        <translation>Ratio P1P3/P1P2: </translation>
    </message>
    <message>
        <source>选取支点</source>
        <translation>Pick landmark</translation>
    </message>
    <message>
        <source>选取P1</source>
        <translation>Pick P1</translation>
    </message>
    <message>
        <source>选取P2</source>
        <translation>Pick P2</translation>
    </message>
    <message>
        <source>绘制参考线</source>
        <translation>Draw reference line</translation>
    </message>
    <message>
        <source>缩放影像</source>
        <translation>Scale image</translation>
    </message>
    <message>
        <source>微调位置</source>
        <translation>Nudge</translation>
    </message>
</context>
<context>
    <name>PacsClient</name>
    <message>
        <source>回应测试</source>
        <translation>verification</translation>
    </message>
    <message>
        <source>“%1”不是带文件头的DICOM文件，无法发送</source>
        <translation>&quot;%1&quot; is not a DICOM file with a file header and cannot be sent</translation>
    </message>
    <message>
        <source>PACS不接受“%1”这类对象</source>
        <translation>The PACS does not accept objects of the kind &quot;%1&quot;</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>sending</translation>
    </message>
    <message>
        <source>接收“%1”</source>
        <translation>receiving &quot;%1&quot;</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>connection</translation>
    </message>
    <message>
        <source>未说明原因</source>
        <translation>no reason given</translation>
    </message>
    <message>
        <source>PACS %1 拒绝了连接：%2</source>
        <translation>PACS %1 refused the connection: %2</translation>
    </message>
    <message>
        <source>PACS %1 不接受所请求的服务</source>
        <translation>PACS %1 does not accept the service requested</translation>
    </message>
    <message>
        <source>PACS %1 在%2秒内没有回答（%3）</source>
        <translation>PACS %1 did not answer within %2 s (%3)</translation>
    </message>
    <message>
        <source>PACS %1 在%2秒内没有接受连接</source>
        <translation>PACS %1 did not accept the connection within %2 s</translation>
    </message>
    <message>
        <source>无法连接PACS %1：%2</source>
        <translation>Cannot connect to PACS %1: %2</translation>
    </message>
    <message>
        <source>与PACS %1 的%2中断：%3</source>
        <translation>The %2 with PACS %1 broke off: %3</translation>
    </message>
    <message>
        <source>PACS %1 拒绝了%2（状态 %3）</source>
        <translation>PACS %1 refused the %2 (status %3)</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>find</translation>
    </message>
    <message>
        <source>PACS没有说完查找就停下了</source>
        <translation>The PACS stopped before finishing the find</translation>
    </message>
    <message>
        <source>PACS发来的图像编号不合规定，未保存</source>
        <translation>The PACS sent an image with an invalid UID; it was not saved</translation>
    </message>
    <message>
        <source>无法把收到的图像存入“%1”</source>
        <translation>Cannot store the image received in &quot;%1&quot;</translation>
    </message>
    <message>
        <source>无法建立文件夹“%1”</source>
        <translation>Cannot create the folder &quot;%1&quot;</translation>
    </message>
    <message>
        <source>无法在本机端口%1上接收PACS发来的图像：%2</source>
        <translation>Cannot receive images from the PACS on local port %1: %2</translation>
    </message>
    <message>
        <source>取回</source>
        <translation>retrieval</translation>
    </message>
    <message>
        <source>已取消取回</source>
        <translation>Retrieval cancelled</translation>
    </message>
    <message>
        <source>PACS没有说完取回就停下了</source>
        <translation>The PACS stopped before finishing the retrieval</translation>
    </message>
    <message>
        <source>PACS有%1张图像未能发来</source>
        <translation>The PACS could not send %1 images</translation>
    </message>
</context>
<context>
    <name>PacsCommandLine</name>
    <message>
        <source>本机AE名称“%1”不合DICOM的规定（1到16个可打印ASCII字符）
</source>
        <translation>The own AE title &quot;%1&quot; does not meet DICOM&apos;s rules (1 to 16 printable ASCII characters)
</translation>
    </message>
    <message>
        <source>PACS %1@%2:%3 回应正常
</source>
        <translation>PACS %1@%2:%3 answers
</translation>
    </message>
    <message>
        <source>日期须写成 起-止（yyyyMMdd-yyyyMMdd，可省去一端）或一天，而不是“%1”
</source>
        <translation>The date must be written as from-to (yyyyMMdd-yyyyMMdd, either end may be left out) or one day, not &quot;%1&quot;
</translation>
    </message>
    <message>
        <source>--pacs-get 要一个检查UID和一个文件夹
</source>
        <translation>--pacs-get needs a study UID and a folder
</translation>
    </message>
    <message>
        <source>PACS没有发来这个检查的图像
</source>
        <translation>The PACS sent no images of this study
</translation>
    </message>
</context>
<context>
    <name>PacsOutbox</name>
    <message>
        <source>无法建立发件箱“%1”</source>
        <translation>Cannot create the outbox &quot;%1&quot;</translation>
    </message>
    <message>
        <source>无法把“%1”放入发件箱</source>
        <translation>Cannot put &quot;%1&quot; into the outbox</translation>
    </message>
    <message>
        <source>发件箱是空的</source>
        <translation>The outbox is empty</translation>
    </message>
    <message>
        <source>已发送%1个文件到PACS</source>
        <translation>%1 files sent to the PACS</translation>
    </message>
    <message>
        <source>已发送%1个文件到PACS，%2个留在发件箱：%3</source>
        <translation>%1 files sent to the PACS, %2 left in the outbox: %3</translation>
    </message>
</context>
<context>
    <name>PacsResultSender</name>
    <message>
        <source>DICOM 报告和%1个二次采集影像</source>
        <translation>the DICOM report and %1 secondary captures</translation>
    </message>
    <message>
        <source>DICOM 报告</source>
        <translation>the DICOM report</translation>
    </message>
    <message>
        <source>%1个二次采集影像</source>
        <translation>%1 secondary captures</translation>
    </message>
    <message>
        <source>保存后等待发送到PACS</source>
        <translation>waiting since the save to go to the PACS</translation>
    </message>
    <message>
        <source>已发送到PACS：%1</source>
        <translation>Sent to the PACS: %1</translation>
    </message>
    <message>
        <source>%1未能发送到PACS（%2），留在发件箱，将在下次启动或点击“重新发送”时再发送</source>
        <translation>Not sent to the PACS (%2), kept in the outbox to go at the next start or with &quot;Send again&quot;: %1</translation>
    </message>
    <message>
        <source>%1未能发送到PACS，也未能放入发件箱（%2），文件仍在测量文件夹中</source>
        <translation>Neither sent to the PACS nor put into the outbox (%2), still in the measurements folder: %1</translation>
    </message>
    <message>
        <source>发件箱中另有%1个文件一并发送</source>
        <translation>%1 other files of the outbox sent with them</translation>
    </message>
    <message>
        <source>发件箱中仍有%1个文件等待发送</source>
        <translation>%1 files still wait in the outbox</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>PacsSearchDialog</name>
    <message>
        <source>找到%1个检查</source>
        <translation>%1 studies found</translation>
    </message>
    <message>
        <source>序列 %1</source>
        <translation>Series %1</translation>
    </message>
    <message>
        <source>图像 %1</source>
        <translation>Image %1</translation>
    </message>
    <message>
        <source>请先选择检查、序列或图像</source>
        <translation>First choose a study, a series or an image</translation>
    </message>
    <message>
        <source>取消取回</source>
        <translation>Cancel retrieval</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1（已取回%2张图像，未打开）</source>
        <translation>%1 (%2 images retrieved, not opened)</translation>
    </message>
    <message>
        <source>PACS没有发来所选的图像</source>
        <translation>The PACS sent none of the chosen images</translation>
    </message>
    <message>
        <source>已从PACS取回%1张图像</source>
        <translation>%1 images retrieved from the PACS</translation>
    </message>
    <message>
        <source>从PACS打开</source>
        <translation>Open from PACS</translation>
    </message>
    <message>
        <source>可用 * 和 ?</source>
        <translation>* and ? allowed</translation>
    </message>
    <message>
        <source>yyyyMMdd</source>
        <translation>yyyyMMdd</translation>
    </message>
    <message>
        <source>如 DX、CR</source>
        <translation>such as DX, CR</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>病人编号</source>
        <translation>Patient ID</translation>
    </message>
    <message>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>检查日期</source>
        <translation>Study date</translation>
    </message>
    <message>
        <source>检查类型</source>
        <translation>Modality</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>图像数</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>打开所选</source>
        <translation>Open chosen</translation>
    </message>
</context>
<context>
    <name>PacsSettings</name>
    <message>
        <source>未设置PACS：请在“PACS 设置…”中填写PACS的AE名称、地址和端口</source>
        <translation>No PACS set: enter the PACS&apos;s AE title, address and port in &quot;PACS settings…&quot;</translation>
    </message>
    <message>
        <source>本机AE名称“%1”不合DICOM的规定（1到16个可打印ASCII字符）</source>
        <translation>The own AE title &quot;%1&quot; does not meet DICOM&apos;s rules (1 to 16 printable ASCII characters)</translation>
    </message>
    <message>
        <source>PACS的AE名称“%1”不合DICOM的规定（1到16个可打印ASCII字符）</source>
        <translation>The PACS&apos;s AE title &quot;%1&quot; does not meet DICOM&apos;s rules (1 to 16 printable ASCII characters)</translation>
    </message>
    <message>
        <source>PACS的端口不能为0</source>
        <translation>The PACS&apos;s port cannot be 0</translation>
    </message>
    <message>
        <source>以C-MOVE取回时本机的接收端口不能为0</source>
        <translation>The local receiving port for C-MOVE retrieval cannot be 0</translation>
    </message>
    <message>
        <source>TLS要一个所信任的证书文件（PEM）</source>
        <translation>TLS needs a trusted certificate file (PEM)</translation>
    </message>
    <message>
        <source>TLS的本机证书和私钥须是两个存在的文件（PEM）</source>
        <translation>The own certificate and private key for TLS must be two existing files (PEM)</translation>
    </message>
    <message>
        <source>以C-MOVE取回不能用TLS</source>
        <translation>C-MOVE retrieval cannot use TLS</translation>
    </message>
    <message>
        <source>等待时间至少为1秒</source>
        <translation>Timeouts must be at least 1 s</translation>
    </message>
    <message>
        <source>PACS须写成 AE名称@地址:端口（例如 ORTHANC@127.0.0.1:4242），而不是“%1”</source>
        <translation>The PACS must be written as AETITLE@address:port (for example ORTHANC@127.0.0.1:4242), not &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>PacsSettingsDialog</name>
    <message>
        <source>PACS 设置</source>
        <translation>PACS settings</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>本机AE名称</source>
        <translation>Own AE title</translation>
    </message>
    <message>
        <source>PACS的AE名称</source>
        <translation>PACS AE title</translation>
    </message>
    <message>
        <source>PACS地址</source>
        <translation>PACS address</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>连接等待</source>
        <translation>Connection timeout</translation>
    </message>
    <message>
        <source>回答等待</source>
        <translation>Answer timeout</translation>
    </message>
    <message>
        <source>以C-MOVE取回（PACS不支持C-GET时）</source>
        <translation>Retrieve with C-MOVE (when the PACS does not support C-GET)</translation>
    </message>
    <message>
        <source>本机接收端口</source>
        <translation>Local receiving port</translation>
    </message>
    <message>
        <source>以TLS加密连接</source>
        <translation>Encrypt the connection with TLS</translation>
    </message>
    <message>
        <source>所信任的证书</source>
        <translation>Trusted certificate</translation>
    </message>
    <message>
        <source>本机证书</source>
        <translation>Own certificate</translation>
    </message>
    <message>
        <source>本机私钥</source>
        <translation>Own private key</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>选择PEM文件</source>
        <translation>Choose a PEM file</translation>
    </message>
    <message>
        <source>PEM文件 (*.pem *.crt *.key);;所有文件 (*)</source>
        <translation>PEM files (*.pem *.crt *.key);;All files (*)</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>清空缓存</source>
        <translation>Empty cache</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在连接 %1@%2:%3…</source>
        <translation>Connecting to %1@%2:%3…</translation>
    </message>
    <message>
        <source>PACS %1@%2:%3 回应正常</source>
        <translation>PACS %1@%2:%3 answers</translation>
    </message>
    <message>
        <source>缓存未能全部清空：已删除%1个文件</source>
        <translation>The cache could not be emptied fully: %1 files deleted</translation>
    </message>
    <message>
        <source>已清空缓存（%1个文件）</source>
        <translation>Cache emptied (%1 files)</translation>
    </message>
</context>
<context>
    <name>PictureChooserDialog</name>
    <message>
        <source>找不到第%1张影像 %2，请选择该影像</source>
        <translation>Image %1 %2 cannot be found; please choose it</translation>
    </message>
    <message>
        <source>不是该影像</source>
        <translation>Not that image</translation>
    </message>
</context>
<context>
    <name>PictureFinder</name>
    <message>
        <source>第%1张影像 %2 无法读取，无法确认其未被改动</source>
        <translation>Image %1 %2 cannot be read, so it cannot be confirmed unchanged</translation>
    </message>
    <message>
        <source>第%1张影像 %2 已被改动（SHA-256 与保存时不同），不能重新打开</source>
        <translation>Image %1 %2 has been changed (its SHA-256 differs from when it was saved) and cannot be reopened</translation>
    </message>
    <message>
        <source>第%1张影像已不在 %2，按 SHA-256 在 %3 找到</source>
        <translation>Image %1 is no longer at %2; found by SHA-256 at %3</translation>
    </message>
    <message>
        <source>找不到第%1张影像 %2（在测量记录表所在文件夹和原文件夹中也没有 SHA-256 相同的文件）</source>
        <translation>Image %1 %2 cannot be found (no file with the same SHA-256 in the measurement table&apos;s folder or the original folder either)</translation>
    </message>
    <message>
        <source>%1 不是第%2张影像：其 SHA-256 与保存时不同</source>
        <translation>%1 is not image %2: its SHA-256 differs from when it was saved</translation>
    </message>
</context>
<context>
    <name>PictureGraphicItem</name>
    <message>
        <source>亮度/对比度…</source>
        <translation>Brightness/contrast…</translation>
    </message>
    <message>
        <source>反相</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>恢复原始显示</source>
        <translation>Restore original display</translation>
    </message>
</context>
<context>
    <name>ReaderAgreement</name>
    <message>
        <source>没有重复读数</source>
        <translation>No repeat readings</translation>
    </message>
    <message>
        <source>各行没有记下保存时一个屏幕像素的大小，无法计算</source>
        <translation>The rows do not record the size of a screen pixel when saved; cannot compute</translation>
    </message>
</context>
<context>
    <name>ReaderDialog</name>
    <message>
        <source>阅片者</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>每次保存的测量都记下阅片者（测量记录表的 user 列）。请填写您的名字：</source>
        <translation>Each measurement saved records its reader (the measurement table&apos;s user column). Please enter your name:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>阅片者：%1…</source>
        <translation>Reader: %1…</translation>
    </message>
</context>
<context>
    <name>ReadingTable</name>
    <message>
        <source>文件不存在</source>
        <translation>the file does not exist</translation>
    </message>
    <message>
        <source>是文件夹</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>%1：无法读取：%2</source>
        <translation>%1: cannot be read: %2</translation>
    </message>
    <message>
        <source>%1：文件是空的，没有表头和测量记录</source>
        <translation>%1: the file is empty: no header and no measurements</translation>
    </message>
    <message>
        <source>%1：第1行不是测量记录表的表头</source>
        <translation>%1: row 1 is not the header of a measurement table</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1：第%2行之后无法读取：%3</source>
        <translation>%1: cannot be read after row %2: %3</translation>
    </message>
    <message>
        <source>没有三张影像的 SHA-256，无法归入病例</source>
        <translation>no SHA-256 of the three images: cannot be grouped into a case</translation>
    </message>
</context>
<context>
    <name>RecordListDialog</name>
    <message>
        <source>测量记录</source>
        <translation>Measurement records</translation>
    </message>
    <message>
        <source>打开其他记录表…</source>
        <translation>Open another table…</translation>
    </message>
    <message>
        <source>筛选</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>时间、读片者、影像名、比例或警告中的文字</source>
        <translation>Text in the time, reader, image names, ratio or warnings</translation>
    </message>
    <message>
        <source>显示修订历史</source>
        <translation>Show revision history</translation>
    </message>
    <message>
        <source>只恢复影像（不含支点、各点和比例，用于重复读片）</source>
        <translation>Restore the images only (without landmarks, points and ratio, for a repeat reading)</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>检查中…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>存在且未改动</source>
        <translation>present and unchanged</translation>
    </message>
    <message>
        <source>已移动（按SHA-256找到）</source>
        <translation>moved (found by SHA-256)</translation>
    </message>
    <message>
        <source>已改动</source>
        <translation>changed</translation>
    </message>
    <message>
        <source>找不到</source>
        <translation>not found</translation>
    </message>
    <message>
        <source>第%1行已损坏</source>
        <translation>Row %1 is damaged</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>修订第%1行</source>
        <translation>Revises row %1</translation>
    </message>
    <message>
        <source>修订“%1”</source>
        <translation>Revises &quot;%1&quot;</translation>
    </message>
    <message>
        <source>已修订%1次</source>
        <translation>Revised %1 times</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>读片者</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>影像1</source>
        <translation>Image 1</translation>
    </message>
    <message>
        <source>影像2</source>
        <translation>Image 2</translation>
    </message>
    <message>
        <source>影像3</source>
        <translation>Image 3</translation>
    </message>
    <message>
        <source>比例</source>
        <translation>Ratio</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <source>影像状态</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>修订</source>
        <translation>Revision</translation>
    </message>
    <message>
        <source>打开其他记录表</source>
        <translation>Open another table</translation>
    </message>
    <message>
        <source>共%1行测量记录</source>
        <translation>%1 measurements</translation>
    </message>
    <message>
        <source>测量记录表或 DICOM 报告 (*.csv *.dcm);;测量记录表 (*.csv);;DICOM 报告 (*.dcm);;所有文件 (*)</source>
        <translation>Measurement tables or DICOM reports (*.csv *.dcm);;Measurement tables (*.csv);;DICOM reports (*.dcm);;All files (*)</translation>
    </message>
    <message>
        <source>开始重复读片系列</source>
        <translation>Start a repeat series</translation>
    </message>
    <message>
        <source>所选各行的病例按随机顺序逐一只恢复影像；每例测量并保存后出现下一例。系列结束前，这些病例以前的结果在列表中隐藏。</source>
        <translation>The chosen rows&apos; cases come one by one in random order, their images only; after each case is measured and saved the next one comes. Until the series ends, these cases&apos; earlier results are hidden in the list.</translation>
    </message>
    <message>
        <source>（已隐藏）</source>
        <translation>(hidden)</translation>
    </message>
    <message>
        <source>重复读片系列进行中，结束后显示</source>
        <translation>A repeat series is under way; shown once it ends</translation>
    </message>
    <message>
        <source>请先选择要重复读片的行（可按住 Ctrl 或 Shift 多选）</source>
        <translation>First choose the rows to read again (hold Ctrl or Shift for several)</translation>
    </message>
</context>
<context>
    <name>RecordReopen</name>
    <message>
        <source>第%1张影像 %2 为 %3 × %4 像素，保存时为 %5 × %6 像素</source>
        <translation>image %1 %2 is %3 × %4 pixels, but was %5 × %6 pixels when saved</translation>
    </message>
</context>
<context>
    <name>RecordReopener</name>
    <message>
        <source>工作区中已打开影像，无法在此重新打开测量记录；请在新启动的程序中打开（Ctrl+Shift+O 或 tarnwick --reopen）</source>
        <translation>Images are already open in the workspace, so a measurement cannot be reopened here; open it in a newly started program (Ctrl+Shift+O or tarnwick --reopen)</translation>
    </message>
    <message>
        <source>已重新打开第%1行的影像（不含支点、各点和比例），可开始新的测量。</source>
        <translation>The images of row %1 are reopened (without landmarks, points and ratio); a new measurement can begin.</translation>
    </message>
    <message>
        <source>已重新打开第%1行的测量，仅供查看；如需修改，请在右键菜单中点击“修改”。</source>
        <translation>The measurement of row %1 is reopened for review only; to change it, choose &quot;Revise&quot; in the right-click menu.</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>开始修改：保存时将追加为新的一行（修订），原来的行保持不变</source>
        <translation>Revising: saving adds a new row (a revision); the original row stays as it is</translation>
    </message>
    <message>
        <source>已重新打开 DICOM 报告“%1”的影像（不含支点、各点和比例），可开始新的测量。</source>
        <translation>The images of the DICOM report &quot;%1&quot; are reopened (without landmarks, points and ratio); a new measurement can begin.</translation>
    </message>
    <message>
        <source>已重新打开 DICOM 报告“%1”的测量，仅供查看；如需修改，请在右键菜单中点击“修改”。</source>
        <translation>The measurement of the DICOM report &quot;%1&quot; is reopened for review only; to change it, choose &quot;Revise&quot; in the right-click menu.</translation>
    </message>
    <message>
        <source>重复读片系列尚未结束：请先读完当前系列</source>
        <translation>The repeat series has not ended: finish the present series first</translation>
    </message>
    <message>
        <source>工作区中已打开影像，无法开始重复读片系列；请在新启动的程序中开始</source>
        <translation>Images are already open in the workspace, so a repeat series cannot start here; start it in a newly started program</translation>
    </message>
    <message>
        <source>所选的行中没有可重复读片的病例（缺少影像的SHA-256）</source>
        <translation>The chosen rows hold no case to read again (the images&apos; SHA-256 are missing)</translation>
    </message>
    <message>
        <source>无法开始重复读片系列：%1</source>
        <translation>Cannot start the repeat series: %1</translation>
    </message>
    <message>
        <source>重复读片系列：第%1例，共%2例。测量并保存后出现下一例。</source>
        <translation>Repeat series: case %1 of %2. Measure and save for the next case.</translation>
    </message>
    <message>
        <source>注意：%1在一天之内已读过此病例</source>
        <translation> Note: %1 read this case less than a day ago</translation>
    </message>
    <message>
        <source>注意：%1在%2天前已读过此病例</source>
        <translation> Note: %1 read this case %2 days ago</translation>
    </message>
    <message>
        <source>（重复读片通常间隔至少%1天）。</source>
        <translation> (repeat readings are usually at least %1 days apart).</translation>
    </message>
    <message>
        <source>重复读片系列已完成：共%1例，均已保存。</source>
        <translation>The repeat series is complete: %1 cases, all saved.</translation>
    </message>
    <message>
        <source>重复读片系列已完成，但%1</source>
        <translation>The repeat series is complete, but %1</translation>
    </message>
    <message>
        <source>重复读片系列在第%1例中止：</source>
        <translation>The repeat series stopped at case %1: </translation>
    </message>
</context>
<context>
    <name>RecordTable</name>
    <message>
        <source>找不到测量记录表 %1</source>
        <translation>Measurement table %1 not found</translation>
    </message>
    <message>
        <source>%1 不是文件，不是测量记录表</source>
        <translation>%1 is not a file, not a measurement table</translation>
    </message>
    <message>
        <source>无法读取测量记录表 %1：%2</source>
        <translation>Cannot read the measurement table %1: %2</translation>
    </message>
    <message>
        <source>%1 是空文件，不是测量记录表</source>
        <translation>%1 is an empty file, not a measurement table</translation>
    </message>
    <message>
        <source>%1 不是测量记录表：第1行不是测量记录表的表头</source>
        <translation>%1 is not a measurement table: row 1 is not the header of one</translation>
    </message>
    <message>
        <source>有 %1 个字段，应为 %2 个</source>
        <translation>has %1 fields, should have %2</translation>
    </message>
    <message>
        <source>测量记录表 %1 第%2行之后无法读取：%3</source>
        <translation>Measurement table %1 cannot be read after row %2: %3</translation>
    </message>
</context>
<context>
    <name>ReopenPlan</name>
    <message>
        <source>该行没有第%1张影像，无法重新打开</source>
        <translation>The row has no image %1 and cannot be reopened</translation>
    </message>
    <message>
        <source>该行没有第%1张影像的 SHA-256，无法确认影像未被改动</source>
        <translation>The row has no SHA-256 of image %1, so the image cannot be confirmed unchanged</translation>
    </message>
    <message>
        <source>该行的标志点不在影像上，无法重新打开</source>
        <translation>The row&apos;s landmarks are not on images; it cannot be reopened</translation>
    </message>
    <message>
        <source>该行的 P1、P2 不完整，无法重新打开</source>
        <translation>The row&apos;s P1, P2 are incomplete; it cannot be reopened</translation>
    </message>
    <message>
        <source>该行的两个标志点不能确定参考线，无法重新打开</source>
        <translation>The row&apos;s two landmarks do not define a reference line; it cannot be reopened</translation>
    </message>
    <message>
        <source>该行的比例与其各点不符，无法重新打开（可用 --verify 检查该表）</source>
        <translation>The row&apos;s ratio does not agree with its points; it cannot be reopened (check the table with --verify)</translation>
    </message>
</context>
<context>
    <name>ReopenRequest</name>
    <message>
        <source>测量记录表 %1 中没有“%2”这一行（可用 row_id，或 --verify 所示的行号）</source>
        <translation>Measurement table %1 has no row &quot;%2&quot; (use a row_id, or a row number as --verify shows it)</translation>
    </message>
    <message>
        <source>第%1行无法重新打开：%2</source>
        <translation>Row %1 cannot be reopened: %2</translation>
    </message>
    <message>
        <source>该行已损坏（%1）</source>
        <translation>the row is damaged (%1)</translation>
    </message>
    <message>
        <source>第%1张影像由用户选择：%2</source>
        <translation>Image %1 chosen by the user: %2</translation>
    </message>
    <message>
        <source>DICOM 报告 %1 无法重新打开：%2</source>
        <translation>The DICOM report %1 cannot be reopened: %2</translation>
    </message>
    <message>
        <source>第%1张影像按报告所引用的 SOP 实例 UID 找到：%2</source>
        <translation>Image %1 found by the SOP instance UID the report refers to: %2</translation>
    </message>
</context>
<context>
    <name>RepeatSeries</name>
    <message>
        <source>无法创建文件夹 %1：%2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>SecondaryCapture</name>
    <message>
        <source>无法将 %1 转为 DICOM 二次采集影像：%2</source>
        <translation>Cannot turn %1 into a DICOM secondary capture: %2</translation>
    </message>
    <message>
        <source>已有的 %1 不是该影像的二次采集影像</source>
        <translation>The existing %1 is not this image&apos;s secondary capture</translation>
    </message>
    <message>
        <source>文件在测量后已改变</source>
        <translation>the file has changed since it was measured</translation>
    </message>
    <message>
        <source>无法保存 %1 的 DICOM 二次采集影像：%2</source>
        <translation>Cannot save the DICOM secondary capture of %1: %2</translation>
    </message>
    <message>
        <source>无法以 JPEG 无损压缩保存其像素</source>
        <translation>its pixels cannot be saved with lossless JPEG compression</translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>P1P3占P1P2的百分比为</source>
        <translation>Ratio P1P3/P1P2: </translation>
    </message>
    <message>
        <source>预览：P1P3占P1P2的百分比为%1</source>
        <translation>Preview: ratio P1P3/P1P2: %1</translation>
    </message>
    <message>
        <source>约 ±%1 个百分点/像素</source>
        <translation>about ±%1 percentage points per pixel</translation>
    </message>
    <message>
        <source>注意：%1。比例的灵敏度%2</source>
        <translation>Note: %1. Sensitivity of the ratio: %2</translation>
    </message>
    <message>
        <source>文件未给出像素间距。</source>
        <translation> The file gives no pixel spacing.</translation>
    </message>
    <message>
        <source>像素间距 %1 × %2 毫米（列 × 行，取自%3）。</source>
        <translation> Pixel spacing %1 × %2 mm (column × row, from %3).</translation>
    </message>
    <message>
        <source>该文件共%1帧，已打开第1帧。</source>
        <translation> The file has %1 frames; frame 1 is open.</translation>
    </message>
    <message>
        <source>第%1张医学影像加载成功！</source>
        <translation>Medical image %1 loaded!</translation>
    </message>
    <message>
        <source>已加载%1张医学影像，不能再加载更多！</source>
        <translation>%1 medical images are loaded; no more can be loaded!</translation>
    </message>
    <message>
        <source>请加载3张医学影像后再进行该操作！</source>
        <translation>Load 3 medical images before doing this!</translation>
    </message>
    <message>
        <source>已经选取第%1个点,坐标为(%2, %3)</source>
        <translation>Point %1 picked at (%2, %3)</translation>
    </message>
    <message>
        <source>两个支点位于同一位置，请移动其中一个支点后再双击支点！</source>
        <translation>The two landmarks are at the same place: move one of them, then double-click a landmark again!</translation>
    </message>
    <message>
        <source>已清除所有选点，请重新选取支点！</source>
        <translation>All picks cleared: pick the landmarks again!</translation>
    </message>
    <message>
        <source>已撤销：%1</source>
        <translation>Undone: %1</translation>
    </message>
    <message>
        <source>已重做：%1</source>
        <translation>Redone: %1</translation>
    </message>
    <message>
        <source>所有医学影像图层被锁定！</source>
        <translation>All medical image layers locked!</translation>
    </message>
    <message>
        <source>所有医学影像图层被解锁！</source>
        <translation>All medical image layers unlocked!</translation>
    </message>
    <message>
        <source>请选择完支点后保存！</source>
        <translation>Pick the landmarks before saving!</translation>
    </message>
    <message>
        <source>没有可撤销的操作！</source>
        <translation>Nothing to undo!</translation>
    </message>
    <message>
        <source>放大镜已开启（按M切换，此选择在下次启动时保留）</source>
        <translation>Loupe on (M switches it; the choice is kept for the next start)</translation>
    </message>
    <message>
        <source>放大镜已关闭（按M切换，此选择在下次启动时保留）</source>
        <translation>Loupe off (M switches it; the choice is kept for the next start)</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>WorkspaceTool</name>
    <message>
        <source>重新打开的测量仅供查看：请先在右键菜单中点击“修改”</source>
        <translation>A reopened measurement is for review only: first choose &quot;Revise&quot; in the right-click menu</translation>
    </message>
</context>
</TS>
