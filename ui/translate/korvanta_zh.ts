<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CardItem</name>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Copy to</source>
        <translation>复制到</translation>
    </message>
</context>
<context>
    <name>CardOneDisplay</name>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>Zero Position</source>
        <translation>零点位置</translation>
    </message>
    <message>
        <source>Upper</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>下限</translation>
    </message>
</context>
<context>
    <name>CardOneInput</name>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>量程</translation>
    </message>
    <message>
        <source>Measurable range 5%rh to 95%rh</source>
        <translation>可测量范围 5%rh 至 95%rh</translation>
    </message>
    <message>
        <source>Burn Out</source>
        <translation>断偶检测</translation>
    </message>
    <message>
        <source>RJC</source>
        <translation>冷端补偿</translation>
    </message>
    <message>
        <source>Wiring Method</source>
        <translation>接线方式</translation>
    </message>
    <message>
        <source>Count Mode</source>
        <translation>计数方式</translation>
    </message>
    <message>
        <source>Timing</source>
        <translation>计时</translation>
    </message>
    <message>
        <source>Pulse/rev</source>
        <translation>脉冲/转</translation>
    </message>
    <message>
        <source>Smoothing</source>
        <translation>平滑</translation>
    </message>
    <message>
        <source>Slope</source>
        <translation>边沿</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>阈值</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>滤波</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>复位</translation>
    </message>
</context>
<context>
    <name>Cardone</name>
    <message>
        <source>CH Select</source>
        <translation>通道选择</translation>
    </message>
    <message>
        <source>CH Switch</source>
        <translation>通道开关</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
</context>
<context>
    <name>ChannelComponent</name>
    <message>
        <source>Individual</source>
        <translation>单通道</translation>
    </message>
    <message>
        <source>Unit1</source>
        <translation>单元1</translation>
    </message>
    <message>
        <source>Unit2</source>
        <translation>单元2</translation>
    </message>
    <message>
        <source>Unit3</source>
        <translation>单元3</translation>
    </message>
    <message>
        <source>Unit4</source>
        <translation>单元4</translation>
    </message>
    <message>
        <source>Remote1</source>
        <translation>远程1</translation>
    </message>
    <message>
        <source>Remote2</source>
        <translation>远程2</translation>
    </message>
    <message>
        <source>Remote3</source>
        <translation>远程3</translation>
    </message>
    <message>
        <source>Remote4</source>
        <translation>远程4</translation>
    </message>
    <message>
        <source>Remote5</source>
        <translation>远程5</translation>
    </message>
    <message>
        <source>Remote6</source>
        <translation>远程6</translation>
    </message>
    <message>
        <source>Remote7</source>
        <translation>远程7</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>脉冲</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>电压</translation>
    </message>
    <message>
        <source>Tc</source>
        <translation>热电偶</translation>
    </message>
    <message>
        <source>RTD</source>
        <translation>热电阻</translation>
    </message>
    <message>
        <source>Humidity</source>
        <translation>湿度</translation>
    </message>
    <message>
        <source>Resistance</source>
        <translation>电阻</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>计数</translation>
    </message>
    <message>
        <source>RevSpd</source>
        <translation>转速</translation>
    </message>
    <message>
        <source>Logic</source>
        <translation>逻辑</translation>
    </message>
    <message>
        <source>Addition</source>
        <translation>累加</translation>
    </message>
    <message>
        <source>Instant</source>
        <translation>瞬时</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>触发</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Upper/Lower</source>
        <translation>上下限</translation>
    </message>
    <message>
        <source>3-Wire</source>
        <translation>三线制</translation>
    </message>
    <message>
        <source>4-Wire</source>
        <translation>四线制</translation>
    </message>
    <message>
        <source>Internal</source>
        <translation>内部</translation>
    </message>
    <message>
        <source>External</source>
        <translation>外部</translation>
    </message>
</context>
<context>
    <name>Copy</name>
    <message>
        <source>Copy to</source>
        <translation>复制到</translation>
    </message>
    <message>
        <source>Source CH</source>
        <translation>源通道</translation>
    </message>
    <message>
        <source>ALL ON</source>
        <translation>全部选中</translation>
    </message>
    <message>
        <source>ALL OFF</source>
        <translation>全部取消</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>CH</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Display Type</source>
        <translation>显示类型</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>Zero Position</source>
        <translation>零点位置</translation>
    </message>
    <message>
        <source>Upper</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>Zero Adjust</source>
        <translation>调零</translation>
    </message>
    <message>
        <source>Time/div</source>
        <translation>时间/格</translation>
    </message>
    <message>
        <source>Display Horizontal axis</source>
        <translation>横轴显示</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Data Points</source>
        <translation>数据点</translation>
    </message>
    <message>
        <source>Vertical Scale</source>
        <translation>纵轴刻度</translation>
    </message>
    <message>
        <source>CH Label</source>
        <translation>通道标签</translation>
    </message>
    <message>
        <source>Numerical display type</source>
        <translation>数值显示类型</translation>
    </message>
    <message>
        <source>Instant</source>
        <translation>瞬时值</translation>
    </message>
    <message>
        <source>Cursor</source>
        <translation>光标</translation>
    </message>
    <message>
        <source>Numerical Calc</source>
        <translation>数值计算</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>开关</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Upr/Lwr</source>
        <translation>上限/下限</translation>
    </message>
</context>
<context>
    <name>Input</name>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>量程</translation>
    </message>
    <message>
        <source>Burn Out</source>
        <translation>断偶检测</translation>
    </message>
    <message>
        <source>RJC</source>
        <translation>冷端补偿</translation>
    </message>
    <message>
        <source>Wiring Method</source>
        <translation>接线方式</translation>
    </message>
    <message>
        <source>Zero Adjust</source>
        <translation>调零</translation>
    </message>
</context>
<context>
    <name>Pulse</name>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Copy to</source>
        <translation>复制到</translation>
    </message>
</context>
<context>
    <name>PulseInput</name>
    <message>
        <source>CH</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>量程</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>滤波</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>复位</translation>
    </message>
    <message>
        <source>Count Mode</source>
        <translation>计数方式</translation>
    </message>
    <message>
        <source>Pulse/rev</source>
        <translation>脉冲/转</translation>
    </message>
    <message>
        <source>Slope</source>
        <translation>边沿</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>阈值</translation>
    </message>
    <message>
        <source>Timing</source>
        <translation>计时</translation>
    </message>
    <message>
        <source>Smoothing</source>
        <translation>平滑</translation>
    </message>
</context>
<context>
    <name>FileFtpModel</name>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
</context>
<context>
    <name>FileModel</name>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>新建文件夹</translation>
    </message>
</context>
<context>
    <name>HiddenConfig</name>
    <message>
        <source>配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无线配置修改：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>型号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>Measure</name>
    <message>
        <source>Recording Interval</source>
        <translation>记录间隔</translation>
    </message>
    <message>
        <source>Repetitive Recording</source>
        <translation>重复记录</translation>
    </message>
    <message>
        <source>Recording Time</source>
        <translation>记录时间</translation>
    </message>
    <message>
        <source>Specified Time</source>
        <translation>指定时间</translation>
    </message>
    <message>
        <source>Continuous</source>
        <translation>连续</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>天</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>时</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>分</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Number of data points</source>
        <translation>数据点数</translation>
    </message>
</context>
<context>
    <name>MessageWin</name>
    <message>
        <source>Setting up, please wait...</source>
        <translation>正在设置中，请稍后...</translation>
    </message>
    <message>
        <source>Copying, please wait...</source>
        <translation>正在复制中，请稍后...</translation>
    </message>
    <message>
        <source>Deleting, please wait...</source>
        <translation>正在删除中，请稍后...</translation>
    </message>
    <message>
        <source>Initialize Setting, please wait...</source>
        <translation>正在初始化，请稍后...</translation>
    </message>
    <message>
        <source>Channel configuration, please wait...</source>
        <translation>通道配置中，请稍后...</translation>
    </message>
    <message>
        <source>Stopping measurement, please wait...</source>
        <translation>正在停止测量，请稍后...</translation>
    </message>
    <message>
        <source>Stopping monitor, please wait...</source>
        <translation>正在停止监控，请稍后...</translation>
    </message>
    <message>
        <source>Numerical calculation, please wait...</source>
        <translation>正在计算中，请稍后...</translation>
    </message>
    <message>
        <source>Scanning, please wait...</source>
        <translation>正在扫描中，请稍后...</translation>
    </message>
    <message>
        <source>Registration underway, please wait...</source>
        <translation>正在注册中，请稍后...</translation>
    </message>
    <message>
        <source>Automatic connection, please wait...</source>
        <translation>自动连接中，请稍后...</translation>
    </message>
    <message>
        <source>Please select .deb package</source>
        <translation>请选择 .deb 升级安装包</translation>
    </message>
    <message>
        <source>Invalid .deb package</source>
        <translation>无效的升级安装包</translation>
    </message>
    <message>
        <source>Upgrading..., Don`t turn off korvanta</source>
        <translation>升级中..., 请勿关闭仪器</translation>
    </message>
    <message>
        <source>Upgrade completed, Please restart korvanta!</source>
        <translation>升级完成, 请重启仪器!</translation>
    </message>
    <message>
        <source>Upgrade Fail!</source>
        <translation>升级失败!</translation>
    </message>
    <message>
        <source>Shutdown, please wait...</source>
        <translation>正在关机中，请稍后...</translation>
    </message>
    <message>
        <source>Being saved, please wait...</source>
        <translation>正在保存中，请稍后...</translation>
    </message>
    <message>
        <source>Zeroing, please wait...</source>
        <translation>正在调零中，请稍后...</translation>
    </message>
    <message>
        <source>Formatting, please wait...</source>
        <translation>正在格式化中，请稍后...</translation>
    </message>
    <message>
        <source>Connecting, please wait...</source>
        <translation>正在连接中，请稍后...</translation>
    </message>
    <message>
        <source>Downloading, please wait...</source>
        <translation>正在下载中，请稍后...</translation>
    </message>
    <message>
        <source>Uploading, please wait...</source>
        <translation>正在上传中，请稍后...</translation>
    </message>
</context>
<context>
    <name>MyComobox</name>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Start/Stop</source>
        <translation>开始/停止</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Every Hour</source>
        <translation>每小时</translation>
    </message>
    <message>
        <source>Every Day</source>
        <translation>每天</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>平均值</translation>
    </message>
    <message>
        <source>P-P</source>
        <translation>峰峰值</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Time to max</source>
        <translation>最大值时间</translation>
    </message>
    <message>
        <source>Time to min</source>
        <translation>最小值时间</translation>
    </message>
    <message>
        <source>Aggregation</source>
        <translation>累计</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>积分</translation>
    </message>
    <message>
        <source>Usage Ratio</source>
        <translation>使用率</translation>
    </message>
    <message>
        <source>ON Time</source>
        <translation>ON时间</translation>
    </message>
    <message>
        <source>OFF Time</source>
        <translation>OFF时间</translation>
    </message>
    <message>
        <source>ON Count</source>
        <translation>ON次数</translation>
    </message>
    <message>
        <source>OFF Count</source>
        <translation>OFF次数</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>总和</translation>
    </message>
    <message>
        <source>Positive</source>
        <translation>正</translation>
    </message>
    <message>
        <source>Negative</source>
        <translation>负</translation>
    </message>
    <message>
        <source>ABS</source>
        <translation>绝对值</translation>
    </message>
    <message>
        <source>Four Arithmetic</source>
        <translation>四则运算</translation>
    </message>
    <message>
        <source>Simple Average</source>
        <translation>简单平均</translation>
    </message>
    <message>
        <source>Moving Average</source>
        <translation>移动平均</translation>
    </message>
    <message>
        <source>Trigger position</source>
        <translation>触发位置</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>禁用</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Button</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Screen</source>
        <translation>屏幕</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英文</translation>
    </message>
    <message>
        <source>50 Hz</source>
        <translation>50 赫兹</translation>
    </message>
    <message>
        <source>60 Hz</source>
        <translation>60 赫兹</translation>
    </message>
    <message>
        <source>Connect wireless unit</source>
        <translation>连接无线单元</translation>
    </message>
</context>
<context>
    <name>MyFourMath</name>
    <message>
        <source>Four Arithmetic</source>
        <translation>四则运算</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Formula Save</source>
        <translation>公式保存</translation>
    </message>
</context>
<context>
    <name>PromptWin</name>
    <message>
        <source>Ftp server register failed.</source>
        <translation>FTP服务器注册失败</translation>
    </message>
    <message>
        <source>Ftp server register successful.</source>
        <translation>FTP服务器注册成功</translation>
    </message>
    <message>
        <source>Ftp server connect successful.</source>
        <translation>FTP服务器连接成功</translation>
    </message>
    <message>
        <source>Ftp server connect failed.</source>
        <translation>FTP服务器连接失败</translation>
    </message>
    <message>
        <source>Ftp server login successful.</source>
        <translation>FTP服务器登录成功</translation>
    </message>
    <message>
        <source>Ftp server login failed.</source>
        <translation>FTP服务器登录失败</translation>
    </message>
    <message>
        <source>Ftp server disconnect successful.</source>
        <translation>FTP服务器连接断开成功</translation>
    </message>
    <message>
        <source>Ftp server disconnect failed.</source>
        <translation>FTP服务器连接断开失败</translation>
    </message>
    <message>
        <source>Ftp server unconnected.</source>
        <translation>FTP服务器未连接</translation>
    </message>
    <message>
        <source>Cannot upload in the current path.</source>
        <translation>当前路径下不能上传</translation>
    </message>
    <message>
        <source>Cannot download in the current path.</source>
        <translation>当前路径下不能下载</translation>
    </message>
    <message>
        <source>Please select the file/folder to upload.</source>
        <translation>请选择上传的文件/文件夹</translation>
    </message>
    <message>
        <source>Please select the file/folder to download.</source>
        <translation>请选择下载的文件/文件夹</translation>
    </message>
    <message>
        <source>The file/folder name is the same. Is it overwritten?</source>
        <translation>文件/文件夹名称重复，是否覆盖？</translation>
    </message>
    <message>
        <source>The USB flash drive is ejected successfully.</source>
        <translation>U盘弹出成功</translation>
    </message>
    <message>
        <source>Whether a USB flash drive is ejected?</source>
        <translation>是否弹出U盘?</translation>
    </message>
    <message>
        <source>The file name is too long, please re-enter it.</source>
        <translation>文件名称过长，请重新输入</translation>
    </message>
    <message>
        <source>The USB drive has been inserted.</source>
        <translation>已插入U盘！</translation>
    </message>
    <message>
        <source>The SD drive has been inserted.</source>
        <translation>已插入SD卡！</translation>
    </message>
    <message>
        <source>The USB drive has been removed.</source>
        <translation>U盘已拔除！</translation>
    </message>
    <message>
        <source>The SD drive has been removed.</source>
        <translation>SD卡已拔除！</translation>
    </message>
    <message>
        <source>Are you sure to Confirm formatting?</source>
        <translation>确定格式化？</translation>
    </message>
    <message>
        <source>File names only support numbers, uppercase and lowercase letters!</source>
        <translation>文件名称只支持数字、大小写字母！</translation>
    </message>
    <message>
        <source>Serious file transfer error.</source>
        <translation>严重文件传输错误</translation>
    </message>
    <message>
        <source>The current board is connected.</source>
        <translation>当前板卡已连接</translation>
    </message>
    <message>
        <source>Confirm deletion?</source>
        <translation>确认删除</translation>
    </message>
    <message>
        <source>The save path cannot be empty.</source>
        <translation>保存路径不能为空</translation>
    </message>
    <message>
        <source>Save data cannot be empty.</source>
        <translation>保存数据不能为空</translation>
    </message>
    <message>
        <source>Save successfully.</source>
        <translation>保存成功！</translation>
    </message>
    <message>
        <source>The NTP server address is invalid.</source>
        <translation>NTP服务器地址无效</translation>
    </message>
    <message>
        <source>Data write interrupt!</source>
        <translation>数据写入中断</translation>
    </message>
    <message>
        <source>Cannot be saved during measurement!</source>
        <translation>测量中，无法执行保存</translation>
    </message>
    <message>
        <source>Please select the deb file.</source>
        <translation>请选择deb文件</translation>
    </message>
    <message>
        <source>Do you want to start/stop testing?</source>
        <translation>是否开始/停止测量？</translation>
    </message>
    <message>
        <source>The auto-save path is empty.</source>
        <translation>自动保存路径为空.</translation>
    </message>
    <message>
        <source>The auto-save path is empty. Do you want to continue measuring?</source>
        <translation>自动保存路径为空，是否继续测量？</translation>
    </message>
    <message>
        <source>Insufficient disk space. Do you want to continue measuring?</source>
        <translation>磁盘空间不足，是否继续测量？</translation>
    </message>
    <message>
        <source>Insufficient disk space.</source>
        <translation>磁盘空间不足.</translation>
    </message>
    <message>
        <source>Cannot perform save while being measured！</source>
        <translation>正在测量中，无法执行保存！</translation>
    </message>
    <message>
        <source>Cannot perform save while being monitored！</source>
        <translation>正在监控中，无法执行保存！</translation>
    </message>
    <message>
        <source>WIFI not turned on！</source>
        <translation>WIFI未打开</translation>
    </message>
    <message>
        <source>Fail to register！</source>
        <translation>注册失败</translation>
    </message>
    <message>
        <source>Success to register！</source>
        <translation>注册成功</translation>
    </message>
    <message>
        <source>Are you sure to confirm Shutdown?</source>
        <translation>确认关机？</translation>
    </message>
    <message>
        <source>Initialization cannot be performed during storage</source>
        <translation>正在存储中，无法执行初始化！</translation>
    </message>
    <message>
        <source>Are you sure to perform initialization?</source>
        <translation>是否确认执行初始化？</translation>
    </message>
    <message>
        <source>Measurement module exception!</source>
        <translation>测量模块异常！</translation>
    </message>
    <message>
        <source>The measurement channel is not open!</source>
        <translation>未打开测量通道！</translation>
    </message>
    <message>
        <source>Low battery, please connect to the power supply!</source>
        <translation>电池电量低，请接入电源！</translation>
    </message>
    <message>
        <source>Storage path exception!</source>
        <translation>存储路径异常！</translation>
    </message>
    <message>
        <source>Storage path exception. Do you want to continue measuring?</source>
        <translation>存储路径异常，是否继续测量？</translation>
    </message>
    <message>
        <source>Module exception！</source>
        <translation>模块异常！</translation>
    </message>
    <message>
        <source>Measuring, unable to operate！</source>
        <translation>测量中，无法操作！</translation>
    </message>
    <message>
        <source>Monitoring, unable to operate！</source>
        <translation>监控中，无法操作！</translation>
    </message>
    <message>
        <source>Record interval cannot be set! </source>
        <translation>记录间隔无法设置！</translation>
    </message>
    <message>
        <source>Record interval change！</source>
        <translation>记录间隔变更！</translation>
    </message>
    <message>
        <source>Update interval change！</source>
        <translation>更新间隔变更！</translation>
    </message>
    <message>
        <source>Zeroing successful！</source>
        <translation>调零成功！</translation>
    </message>
    <message>
        <source>Zero failed！</source>
        <translation>调零失败！</translation>
    </message>
    <message>
        <source>It cannot be set. please modify the update rate to be greater than 10ms!</source>
        <translation>无法设置，请修改更新率大于10ms！</translation>
    </message>
    <message>
        <source>Burnout has been enabled and cannot be set! </source>
        <translation>断线检测已打开，无法设置！</translation>
    </message>
    <message>
        <source>The update interval must be ≥ 50ms.</source>
        <translation>更新间隔必须≥50ms.</translation>
    </message>
    <message>
        <source>BurnOut has been enabled and the update rate is 20ms. It cannot be set!</source>
        <translation>断线检测已打开且更新率为20ms,无法设置！</translation>
    </message>
    <message>
        <source>Please insert SD/USB.</source>
        <translation>请插入SD/USB.</translation>
    </message>
    <message>
        <source>FTP communication error. Please disconnect and reconnect.</source>
        <translation>FTP通信异常，请断开重新连接。</translation>
    </message>
    <message>
        <source>The alarm has been turned off.</source>
        <translation>报警关闭。</translation>
    </message>
    <message>
        <source>The interval must be ≥ </source>
        <translation>记录间隔必须≥</translation>
    </message>
    <message>
        <source>An error occurred. Please restart the measurement or reboot the device!</source>
        <translation>缓存文件打开异常，请重新开始测量或重启设备！</translation>
    </message>
    <message>
        <source>Failed to set the date and time！</source>
        <translation>日期时间设置失败！</translation>
    </message>
    <message>
        <source>The auto-save disk is missing. This measurement will not be saved.</source>
        <translation>自动保存磁盘不存在，本次测量将不保存。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>korvanta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help Document</source>
        <translation>帮助文档</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>setup wizard</source>
        <translation>设置向导</translation>
    </message>
    <message>
        <source>Wireless Unit Registration Wizard</source>
        <translation>无线单元注册向导</translation>
    </message>
    <message>
        <source>External Control Terminal Connection Guide</source>
        <translation>外部控制端子接线指南</translation>
    </message>
    <message>
        <source>EXIT FULL</source>
        <translation>退出全屏</translation>
    </message>
</context>
<context>
    <name>SystemSetup</name>
    <message>
        <source>General Setting</source>
        <translation>通用设置</translation>
    </message>
    <message>
        <source>Communication</source>
        <translation>通信</translation>
    </message>
    <message>
        <source>Voltage Input</source>
        <translation>电压输入</translation>
    </message>
    <message>
        <source>External Input</source>
        <translation>外部输入</translation>
    </message>
    <message>
        <source>External Alarm</source>
        <translation>外部报警</translation>
    </message>
    <message>
        <source>System Info</source>
        <translation>系统信息</translation>
    </message>
    <message>
        <source>System Upgrade</source>
        <translation>系统升级</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>当前版本</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Firm Version</source>
        <translation>固件版本</translation>
    </message>
    <message>
        <source>MCU Version</source>
        <translation>MCU版本</translation>
    </message>
    <message>
        <source>Unit Version</source>
        <translation>单元版本</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Unit1</source>
        <translation>单元1</translation>
    </message>
    <message>
        <source>Unit2</source>
        <translation>单元2</translation>
    </message>
    <message>
        <source>Unit3</source>
        <translation>单元3</translation>
    </message>
    <message>
        <source>Unit4</source>
        <translation>单元4</translation>
    </message>
    <message>
        <source>Remote1</source>
        <translation>远程1</translation>
    </message>
    <message>
        <source>Remote2</source>
        <translation>远程2</translation>
    </message>
    <message>
        <source>Remote3</source>
        <translation>远程3</translation>
    </message>
    <message>
        <source>Remote4</source>
        <translation>远程4</translation>
    </message>
    <message>
        <source>Remote5</source>
        <translation>远程5</translation>
    </message>
    <message>
        <source>Remote6</source>
        <translation>远程6</translation>
    </message>
    <message>
        <source>Remote7</source>
        <translation>远程7</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>Functions</name>
    <message>
        <source>Key Test</source>
        <translation>按键测试</translation>
    </message>
    <message>
        <source>WAVE</source>
        <translation>波形</translation>
    </message>
    <message>
        <source>SET</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>POWER</source>
        <translation>电源</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>ESC</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>SELECT</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>UP</source>
        <translation>上</translation>
    </message>
    <message>
        <source>LEFT</source>
        <translation>左</translation>
    </message>
    <message>
        <source>ENTER</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>RIGHT</source>
        <translation>右</translation>
    </message>
    <message>
        <source>DOWN</source>
        <translation>下</translation>
    </message>
    <message>
        <source>MONITOR</source>
        <translation>监视</translation>
    </message>
    <message>
        <source>QUICK SET</source>
        <translation>快速设置</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>STOP</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>START</source>
        <translation>开始</translation>
    </message>
</context>
<context>
    <name>CommSetting</name>
    <message>
        <source>Set 
Parameters</source>
        <translation>设置
参数</translation>
    </message>
    <message>
        <source>Wifi Unit 
Information</source>
        <translation>无线单元
信息</translation>
    </message>
    <message>
        <source>Waveform 
Data</source>
        <translation>波形
数据</translation>
    </message>
    <message>
        <source>Communication</source>
        <translation>通信</translation>
    </message>
    <message>
        <source>Initialize Setting</source>
        <translation>初始化设置</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>年</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>日</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>时</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>分</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Self Test</source>
        <translation>自检</translation>
    </message>
    <message>
        <source>Button</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Screen</source>
        <translation>屏幕</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>测试</translation>
    </message>
    <message>
        <source>Auto Start MEAS</source>
        <translation>开机自动测量</translation>
    </message>
    <message>
        <source>LCD Turn Off</source>
        <translation>关闭屏幕</translation>
    </message>
    <message>
        <source>LCD Auto Off</source>
        <translation>屏幕自动关闭</translation>
    </message>
    <message>
        <source>Auto Off Time(min)</source>
        <translation>自动关闭时间(分)</translation>
    </message>
    <message>
        <source>Waveform Background</source>
        <translation>波形背景</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Operation Error Prevention</source>
        <translation>防误操作</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英文</translation>
    </message>
    <message>
        <source>Power Freq Filter</source>
        <translation>工频滤波</translation>
    </message>
    <message>
        <source>50 Hz</source>
        <translation>50 赫兹</translation>
    </message>
    <message>
        <source>60 Hz</source>
        <translation>60 赫兹</translation>
    </message>
    <message>
        <source>KESP</source>
        <translation>KESP</translation>
    </message>
</context>
<context>
    <name>Communication</name>
    <message>
        <source>TCP/IP</source>
        <translation>TCP/IP</translation>
    </message>
    <message>
        <source>Wifi Setting</source>
        <translation>Wifi设置</translation>
    </message>
    <message>
        <source>FTP Server</source>
        <translation>FTP服务器</translation>
    </message>
    <message>
        <source>Network Drive</source>
        <translation>网络驱动器</translation>
    </message>
    <message>
        <source>NTP Setting</source>
        <translation>NTP设置</translation>
    </message>
</context>
<context>
    <name>TcpIp</name>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>Subnet Mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>DNS Server1</source>
        <translation>DNS服务器1</translation>
    </message>
    <message>
        <source>DNS Server2</source>
        <translation>DNS服务器2</translation>
    </message>
    <message>
        <source>Bind</source>
        <translation>绑定</translation>
    </message>
</context>
<context>
    <name>WifiSetting</name>
    <message>
        <source>Wifi Function</source>
        <translation>Wifi功能</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Connect wireless unit</source>
        <translation>连接无线单元</translation>
    </message>
    <message>
        <source>SSID</source>
        <translation>SSID</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC地址</translation>
    </message>
</context>
<context>
    <name>FtpServer</name>
    <message>
        <source>Username</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>录入</translation>
    </message>
</context>
<context>
    <name>NetworkDrive</name>
    <message>
        <source>FTP Server</source>
        <translation>FTP服务器</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Passive</source>
        <translation>被动模式</translation>
    </message>
    <message>
        <source>Time(Sec)</source>
        <translation>时间(秒)</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
</context>
<context>
    <name>SystemInfo</name>
    <message>
        <source>Instrument Model</source>
        <translation>仪器型号</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>Firm Version</source>
        <translation>固件版本</translation>
    </message>
    <message>
        <source>Drive Version</source>
        <translation>驱动版本</translation>
    </message>
    <message>
        <source>MCU Version</source>
        <translation>MCU版本</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
</context>
<context>
    <name>NtpSetting</name>
    <message>
        <source>NTP</source>
        <translation>NTP</translation>
    </message>
    <message>
        <source>Sync timing</source>
        <translation>同步时间</translation>
    </message>
    <message>
        <source>Server Address</source>
        <translation>服务器地址</translation>
    </message>
    <message>
        <source>Sync Now</source>
        <translation>立即同步</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>External</name>
    <message>
        <source>Voltage Input 1</source>
        <translation>电压输入1</translation>
    </message>
    <message>
        <source>Voltage Input 2</source>
        <translation>电压输入2</translation>
    </message>
</context>
<context>
    <name>ExternalAlarm</name>
    <message>
        <source>Alarm Output %1</source>
        <translation>报警输出%1</translation>
    </message>
</context>
<context>
    <name>ExternalInput</name>
    <message>
        <source>External Input %1</source>
        <translation>外部输入%1</translation>
    </message>
    <message>
        <source>External Input 3</source>
        <translation>外部输入3</translation>
    </message>
    <message>
        <source>Trigger Input</source>
        <translation>触发输入</translation>
    </message>
    <message>
        <source>External Output</source>
        <translation>外部输出</translation>
    </message>
    <message>
        <source>Trigger Output</source>
        <translation>触发输出</translation>
    </message>
</context>
<context>
    <name>Wave</name>
    <message>
        <source>Display Setting</source>
        <translation>显示设置</translation>
    </message>
    <message>
        <source>Cursor Setting</source>
        <translation>光标设置</translation>
    </message>
</context>
<context>
    <name>CurSor</name>
    <message>
        <source>Cursor</source>
        <translation>光标</translation>
    </message>
    <message>
        <source>Cursor Type</source>
        <translation>光标类型</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>水平</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>垂直</translation>
    </message>
    <message>
        <source>Cursor A</source>
        <translation>光标A</translation>
    </message>
    <message>
        <source>Cursor B</source>
        <translation>光标B</translation>
    </message>
    <message>
        <source>Linkage</source>
        <translation>联动</translation>
    </message>
</context>
<context>
    <name>WaveValue</name>
    <message>
        <source>CH</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Instant</source>
        <translation>瞬时值</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Ave</source>
        <translation>平均值</translation>
    </message>
    <message>
        <source>P-P</source>
        <translation>峰峰值</translation>
    </message>
</context>
<context>
    <name>File</name>
    <message>
        <source>Filename</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>文件大小</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>文件格式</translation>
    </message>
    <message>
        <source>Creation Time</source>
        <translation>创建时间</translation>
    </message>
    <message>
        <source>目标已包含一个相同文件是否替换？</source>
        <translation>目标已包含一个相同文件是否替换？</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>ToolBar</name>
    <message>
        <source>FORMAT</source>
        <translation>格式化</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>Icons</name>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>弹出</translation>
    </message>
</context>
<context>
    <name>ScreenControl</name>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
</context>
<context>
    <name>SystemSetupControl</name>
    <message>
        <source>NTP is off</source>
        <translation>NTP未开启</translation>
    </message>
    <message>
        <source>NTP: clock set %1</source>
        <translation>NTP：时间已同步 %1</translation>
    </message>
    <message>
        <source>NTP: no reply</source>
        <translation>NTP：服务器无响应</translation>
    </message>
    <message>
        <source>NTP: server not found</source>
        <translation>NTP：找不到服务器</translation>
    </message>
    <message>
        <source>NTP: clock not set</source>
        <translation>NTP：时间设置失败</translation>
    </message>
    <message>
        <source>NTP: sync failed</source>
        <translation>NTP：同步失败</translation>
    </message>
</context>
<context>
    <name>Maintitle</name>
    <message>
        <source>Interval</source>
        <translation>间隔</translation>
    </message>
    <message>
        <source>Time/div</source>
        <translation>时间/格</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Wave</source>
        <translation>波形</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>Wave+Value</source>
        <translation>波形+数值</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
</context>
<context>
    <name>Mainbottom</name>
    <message>
        <source>Monitoring</source>
        <translation>监视中</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Waiting trigger</source>
        <translation>等待触发</translation>
    </message>
    <message>
        <source>Pre-Trigger</source>
        <translation>预触发</translation>
    </message>
    <message>
        <source>Measuring...</source>
        <translation>测量中...</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>TRACK</source>
        <translation>跟踪</translation>
    </message>
    <message>
        <source>MONITOR</source>
        <translation>监视</translation>
    </message>
    <message>
        <source>MANUAL TRIGGER</source>
        <translation>手动触发</translation>
    </message>
    <message>
        <source>FULL SCREEN</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>EXIT FULL</source>
        <translation>退出全屏</translation>
    </message>
    <message>
        <source>HELP</source>
        <translation>帮助</translation>
    </message>
</context>
<context>
    <name>Mainmiddle</name>
    <message>
        <source>Unit</source>
        <translation>单元</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>测量</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>触发</translation>
    </message>
    <message>
        <source>Wave Display</source>
        <translation>波形显示</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>Math</source>
        <translation>运算</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>System Setting</source>
        <translation>系统设置</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
</context>
<context>
    <name>Screen</name>
    <message>
        <source>Verification failed！</source>
        <translation>校验失败！</translation>
    </message>
    <message>
        <source>Value cannot be empty！</source>
        <translation>数值不能为空！</translation>
    </message>
    <message>
        <source>The upper limit must be greater than the lower limit！</source>
        <translation>上限必须大于下限！</translation>
    </message>
    <message>
        <source>Cannot enter monitoring mode during measurement！</source>
        <translation>测量过程中无法进入监视模式！</translation>
    </message>
    <message>
        <source>Calc%1</source>
        <translation>计算%1</translation>
    </message>
    <message>
        <source>level</source>
        <translation>电平</translation>
    </message>
    <message>
        <source>upper</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>lower</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>%1: levels outside its new range were set to its limits (%2 to %3).</source>
        <translation>%1：超出新量程的电平已设为其限值（%2 至 %3）。</translation>
    </message>
    <message>
        <source>%1: copied levels outside its range were set to its limits (%2 to %3).</source>
        <translation>%1：复制后超出量程的电平已设为其限值（%2 至 %3）。</translation>
    </message>
</context>
<context>
    <name>TouchCheck</name>
    <message>
        <source>Touches: %1</source>
        <translation>触摸次数：%1</translation>
    </message>
</context>
<context>
    <name>Alarm</name>
    <message>
        <source>Alarm1~8</source>
        <translation>报警1~8</translation>
    </message>
    <message>
        <source>Basic Setting</source>
        <translation>基本设置</translation>
    </message>
</context>
<context>
    <name>Alarms</name>
    <message>
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>滤波</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关</translation>
    </message>
</context>
<context>
    <name>BasicSetting</name>
    <message>
        <source>AND</source>
        <translation>与</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>Buzzer</source>
        <translation>蜂鸣器</translation>
    </message>
    <message>
        <source>Condition</source>
        <translation>条件</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>天</translation>
    </message>
    <message>
        <source>Exterval Trigger</source>
        <translation>外部触发</translation>
    </message>
    <message>
        <source>First 100</source>
        <translation>最早100条</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>Hold</source>
        <translation>保持</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>时</translation>
    </message>
    <message>
        <source>Latest 100</source>
        <translation>最新100条</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>分</translation>
    </message>
    <message>
        <source>OR</source>
        <translation>或</translation>
    </message>
    <message>
        <source>Pre-trigger</source>
        <translation>预触发</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Start &amp; Stop</source>
        <translation>开始和停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Timing</source>
        <translation>触发时机</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>触发</translation>
    </message>
</context>
<context>
    <name>CopyPopup</name>
    <message>
        <source>ALL OFF</source>
        <translation>全部取消</translation>
    </message>
    <message>
        <source>ALL ON</source>
        <translation>全部选中</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Copy to</source>
        <translation>复制到</translation>
    </message>
    <message>
        <source>Source CH</source>
        <translation>源通道</translation>
    </message>
</context>
<context>
    <name>Formula</name>
    <message>
        <source>Aggregation</source>
        <translation>累计</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Formula</source>
        <translation>公式</translation>
    </message>
    <message>
        <source>Formula Type</source>
        <translation>公式类型</translation>
    </message>
    <message>
        <source>Four Arithmetic</source>
        <translation>四则运算</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>积分</translation>
    </message>
    <message>
        <source>Moving Average</source>
        <translation>移动平均</translation>
    </message>
    <message>
        <source>Simple Average</source>
        <translation>简单平均</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>开关</translation>
    </message>
</context>
<context>
    <name>Logic</name>
    <message>
        <source>AND</source>
        <translation>与</translation>
    </message>
    <message>
        <source>Not used</source>
        <translation>不使用</translation>
    </message>
    <message>
        <source>OR</source>
        <translation>或</translation>
    </message>
    <message>
        <source>Start Condition</source>
        <translation>开始条件</translation>
    </message>
    <message>
        <source>Stop Condition</source>
        <translation>停止条件</translation>
    </message>
</context>
<context>
    <name>Numerical</name>
    <message>
        <source>Execute</source>
        <translation>执行</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>方法</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Numerical Calc</source>
        <translation>数值运算</translation>
    </message>
    <message>
        <source>Target CH</source>
        <translation>目标通道</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>阈值</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关</translation>
    </message>
</context>
<context>
    <name>Operation</name>
    <message>
        <source>Copy to</source>
        <translation>复制到</translation>
    </message>
    <message>
        <source>Numerical</source>
        <translation>数值运算</translation>
    </message>
    <message>
        <source>Waveform</source>
        <translation>波形运算</translation>
    </message>
</context>
<context>
    <name>Setting</name>
    <message>
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>IN</source>
        <translation>内</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>电平</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关</translation>
    </message>
    <message>
        <source>OUT</source>
        <translation>外</translation>
    </message>
    <message>
        <source>Slope</source>
        <translation>斜率</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Upper</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>窗口</translation>
    </message>
</context>
<context>
    <name>SettingStart</name>
    <message>
        <source>Falling</source>
        <translation>下降</translation>
    </message>
    <message>
        <source>IN</source>
        <translation>内</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>电平</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>OUT</source>
        <translation>外</translation>
    </message>
    <message>
        <source>Rising</source>
        <translation>上升</translation>
    </message>
    <message>
        <source>Slope</source>
        <translation>斜率</translation>
    </message>
    <message>
        <source>Start Condition</source>
        <translation>开始条件</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>开关</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Upper</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>窗口</translation>
    </message>
</context>
<context>
    <name>SettingStop</name>
    <message>
        <source>Stop Condition</source>
        <translation>停止条件</translation>
    </message>
</context>
<context>
    <name>Simple</name>
    <message>
        <source>%1 Setup</source>
        <translation>%1 设置</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>天</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>禁用</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>时</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>分</translation>
    </message>
    <message>
        <source>Number of Points</source>
        <translation>点数</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Reference Time</source>
        <translation>基准时间</translation>
    </message>
    <message>
        <source>Reset Interval</source>
        <translation>复位间隔</translation>
    </message>
    <message>
        <source>Reset Start Time</source>
        <translation>复位开始时间</translation>
    </message>
    <message>
        <source>Reset Time</source>
        <translation>复位时间</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Trigger position</source>
        <translation>触发位置</translation>
    </message>
</context>
<context>
    <name>Trigger</name>
    <message>
        <source>Basic Setting</source>
        <translation>基本设置</translation>
    </message>
</context>
<context>
    <name>Warning</name>
    <message>
        <source>ALM</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>AND</source>
        <translation>与</translation>
    </message>
    <message>
        <source>Alarm Clear</source>
        <translation>报警清除</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Display Alarms</source>
        <translation>显示报警</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>NO.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>OR</source>
        <translation>或</translation>
    </message>
    <message>
        <source>Occurrence Time</source>
        <translation>发生时间</translation>
    </message>
    <message>
        <source>Release Time</source>
        <translation>解除时间</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>电平</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>窗口</translation>
    </message>
    <message>
        <source>Slope</source>
        <translation>斜率</translation>
    </message>
    <message>
        <source>Logic</source>
        <translation>逻辑</translation>
    </message>
</context>
<context>
    <name>Waveform</name>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Formula</source>
        <translation>公式</translation>
    </message>
</context>
<context>
    <name>ChannelSettingPage</name>
    <message>
        <source>Logic</source>
        <translation>逻辑</translation>
    </message>
    <message>
        <source>Copy to</source>
        <translation>复制到</translation>
    </message>
</context>
<context>
    <name>EntryCheck</name>
    <message>
        <source>Allowed: %1 to %2</source>
        <translation>允许范围：%1 至 %2</translation>
    </message>
</context>
<context>
    <name>Save</name>
    <message>
        <source>Auto Save</source>
        <translation>自动保存</translation>
    </message>
    <message>
        <source>Manual Save</source>
        <translation>手动保存</translation>
    </message>
</context>
<context>
    <name>AutoSave</name>
    <message>
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Auto Name</source>
        <translation>自动命名</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Numbering</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
</context>
<context>
    <name>AutoWaveData</name>
    <message>
        <source>Wave Data</source>
        <translation>波形数据</translation>
    </message>
    <message>
        <source>Auto Save</source>
        <translation>自动保存</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>二进制</translation>
    </message>
    <message>
        <source>ASCII</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <source>Decimation</source>
        <translation>抽点</translation>
    </message>
    <message>
        <source>Decimation Factor</source>
        <translation>抽点系数</translation>
    </message>
    <message>
        <source>File Divide</source>
        <translation>文件分割</translation>
    </message>
    <message>
        <source>Divide Time</source>
        <translation>分割时间</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>天</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>时</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>分</translation>
    </message>
</context>
<context>
    <name>AutoNumeric</name>
    <message>
        <source>Numerical Calc Results</source>
        <translation>数值计算结果</translation>
    </message>
    <message>
        <source>Auto Save</source>
        <translation>自动保存</translation>
    </message>
</context>
<context>
    <name>ManualSave</name>
    <message>
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Save Key Setting</source>
        <translation>保存键设置</translation>
    </message>
    <message>
        <source>Select &amp; Save</source>
        <translation>选择并保存</translation>
    </message>
    <message>
        <source>Quick Save</source>
        <translation>快速保存</translation>
    </message>
    <message>
        <source>Save Type</source>
        <translation>保存类型</translation>
    </message>
    <message>
        <source>Waveform</source>
        <translation>波形</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>图像</translation>
    </message>
    <message>
        <source>Numerical Calc Results</source>
        <translation>数值计算结果</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>二进制</translation>
    </message>
    <message>
        <source>ASCII</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>范围</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>A-B</source>
        <translation>A-B</translation>
    </message>
    <message>
        <source>Start-A</source>
        <translation>起点-A</translation>
    </message>
    <message>
        <source>Start-B</source>
        <translation>起点-B</translation>
    </message>
    <message>
        <source>A-End</source>
        <translation>A-终点</translation>
    </message>
    <message>
        <source>B-End</source>
        <translation>B-终点</translation>
    </message>
    <message>
        <source>Decimation</source>
        <translation>抽点</translation>
    </message>
    <message>
        <source>Decimation Factor</source>
        <translation>抽点系数</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
</context>
<context>
    <name>Unit</name>
    <message>
        <source>NO.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Serial NO.</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新间隔</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>List</source>
        <translation>列表</translation>
    </message>
    <message>
        <source>Auto Connect</source>
        <translation>自动连接</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Exe</source>
        <translation>执行</translation>
    </message>
</context>
<context>
    <name>popup</name>
    <message>
        <source>Registration unit</source>
        <translation>注册单元</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>Serial NO.</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>No wireless unit found.</source>
        <translation>未找到无线单元。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
</TS>
