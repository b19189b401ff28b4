/*
 * Loads the built-in texts into a message table, one AddMessage call per id, after
 * FillWindowMessages has added its own. Messages runs this once on first use, and GetMessage then
 * returns the stored text for the current language. No call here supplies a traditional Chinese
 * text, so that language shows the simplified one. The literals are narrow strings, so the
 * encoding this source is saved and compiled in decides which bytes are stored.
 */
#include "lorvex/i18n/MessageTable.h"

namespace i18n {

// Each entry: id, simplified Chinese, English, Turkish. A format text keeps the same
// placeholders in the same order in every language; callers format them with their own
// arguments.
void FillMessageTable(CMessageTable& table) {
    // Runs first, so an id that is added again below ends up with the texts given below:
    // AddMessage overwrites the English, Chinese and Turkish slots.
    FillWindowMessages(table);
    // Chinese comes before English in the arguments, although English is slot 0. All the texts
    // have the same type, so a swapped pair compiles and shows up only as the wrong language on
    // screen.
    table.AddMessage(1001, "设备数量", "Device Count", "Cihaz Sayısı");
    table.AddMessage(1045, "用户名", "User", "Kullanıcı");
    table.AddMessage(1046, "密码", "Password", "Parola");
    table.AddMessage(1082, "全选", "Select All", "Tümünü Seç");
    table.AddMessage(2003, "雨刷", "Wiper", "Silecek");
    table.AddMessage(2005, "红外滤光片", "IR Cut", "IR Kesici");
    table.AddMessage(2006, "红外灯", "IR Light", "IR Işık");
    table.AddMessage(2009, "报警主机", "Alarm Host", "Alarm Merkezi");
    // The same text is given for every language. Without the last argument the shorter AddMessage
    // would be chosen, and Turkish would show the English slot.
    table.AddMessage(2011, "LCD", "LCD", "LCD");
    table.AddMessage(2013, "GPS", "GPS", "GPS");
    table.AddMessage(2014, "LCD标志", "LCD LOGO", "LCD Logosu");
    table.AddMessage(2015, "红外彩色", "IR Color", "IR Renk");
    table.AddMessage(2017, "传感器", "Sensor", "Sensör");
    table.AddMessage(2018, "CPU", "CPU", "CPU");
    table.AddMessage(2019, "最大高度", "Max Height", "Azami Yükseklik");
    table.AddMessage(2030, "是", "Yes", "Evet");
    table.AddMessage(2031, "否", "No", "Hayır");
    table.AddMessage(2033, "时间", "Time", "Zaman");
    table.AddMessage(2034, "日志", "Log", "Günlük");
    // The comma at the end of a split line matters: without it the two literals join into one, the
    // shorter AddMessage overload is chosen, and the English slot holds both languages with no
    // compile error.
    table.AddMessage(2035, "设备(%s)超时", "Device (%s) time out",
                     "Cihaz (%s) zaman aşımına uğradı");
    // GetMessage returns this with the placeholder still in it. One string fills it: "cam1" gives
    // "Found new device (cam1)".
    table.AddMessage(2036, "发现新设备(%s)", "Found new device (%s)", "Yeni cihaz bulundu (%s)");
    table.AddMessage(2037, "连接失败", "Failed to connect", "Bağlantı kurulamadı");
    table.AddMessage(2038, "用户名或密码错误", "Wrong user or password",
                     "Kullanıcı adı veya parola yanlış");
    table.AddMessage(2040, "平台已更改", "Platform changed", "Platform değiştirildi");
    table.AddMessage(2041, "更改平台失败", "Failed to change platform", "Platform değiştirilemedi");
    table.AddMessage(2043, "设置附加功能失败", "Failed to set additional function",
                     "Ek işlev ayarlanamadı");
    table.AddMessage(2045, "设置附加功能成功", "Succeeded to set additional function",
                     "Ek işlev ayarlandı");
    table.AddMessage(2050, "设置附加功能", "Set Addtional Function", "Ek İşlevleri Ayarla");
    table.AddMessage(2060, "IP设置", "IP Setting", "IP Ayarı");
    table.AddMessage(2061, "请先选择设备", "Please select some devices first",
                     "Lütfen önce cihaz seçin");
    // The same three texts are stored again under 10047. The entries are independent, so new
    // wording for one does not reach the other.
    table.AddMessage(2062, "无效的IP", "Invalid IP", "Geçersiz IP");
    table.AddMessage(2063, "设置IP失败", "Failed to set IP", "IP ayarlanamadı");
    table.AddMessage(2064, "IP为空", "NULL IP", "Boş IP");
    table.AddMessage(2065, "在线", "Online", "Çevrimiçi");
    table.AddMessage(2066, "离线", "Offline", "Çevrimdışı");
    table.AddMessage(2067, "设备二维码", "Device QR", "Cihaz QR");
    table.AddMessage(2068, "ID", "ID", "ID");
    table.AddMessage(2069, "通道", "Channel", "Kanal");
    // Repeats the request of 2061 behind its own heading. Texts are stored whole, so a change to
    // 2061 has to be made here as well.
    table.AddMessage(2070, "自动校时警告：请先选择设备",
                     "Auto Set Time Warning: Please select some devices first",
                     "Otomatik saat ayarı uyarısı: Lütfen önce cihaz seçin");
    table.AddMessage(2071, "IP自适应", "IP Adaptive", "IP Uyarlama");
    table.AddMessage(2072, "云台", "PTZ", "PTZ");
    table.AddMessage(2073, "音频", "Audio", "Ses");
    table.AddMessage(2074, "制式", "N/P", "N/P");
    // Ids are map keys, so the jump from 2074 to 10000 costs nothing. The order of the calls
    // matters only for a repeated id, where the last call wins.
    table.AddMessage(10000, "无效的平台", "Invalid platform", "Geçersiz platform");
    table.AddMessage(10001, "不支持该平台", "Platform not supported", "Platform desteklenmiyor");
    table.AddMessage(10002, "初始化组播套接字失败", "Failed to initialize multicast socket",
                     "Çok noktaya yayın soketi başlatılamadı");
    table.AddMessage(10003, "设置集中监控系统失败", "Failed to set centralized monitoring system",
                     "Merkezi izleme sistemi ayarlanamadı");
    table.AddMessage(10004, "设置参数失败", "Failed to set parameter", "Parametre ayarlanamadı");
    table.AddMessage(10005, "恢复默认参数失败", "Failed to restore default parameter",
                     "Varsayılan parametreler geri yüklenemedi");
    table.AddMessage(10006, "获取网络信息失败", "Failed to get net information",
                     "Ağ bilgisi alınamadı");
    table.AddMessage(10007, "设置网络信息失败", "Failed to set net information",
                     "Ağ bilgisi ayarlanamadı");
    // 10008 says the command could not be sent, 10009 that its reply was not received. After 10009
    // the device may therefore have carried the command out already.
    table.AddMessage(10008, "发送控制命令失败", "Failed to send control command",
                     "Kontrol komutu gönderilemedi");
    table.AddMessage(10009, "接收控制命令应答失败", "Failed to receive control command reply",
                     "Kontrol komutu yanıtı alınamadı");
    table.AddMessage(10010, "设置集中监控系统成功",
                     "Succeeded to set centralized monitoring system",
                     "Merkezi izleme sistemi ayarlandı");
    table.AddMessage(10011, "设置MAC地址成功", "Succeeded to set MAC address",
                     "MAC adresi ayarlandı");
    table.AddMessage(10012, "设置平台失败", "Failed to set platform", "Platform ayarlanamadı");
    table.AddMessage(10013, "设置平台成功", "Succeeded to set platform", "Platform ayarlandı");
    // The Chinese and Turkish texts name the limit, which 20 devices still meet and 21 exceed.
    // Changing the limit means editing both; the English text gives no number.
    table.AddMessage(10014, "一次升级的设备不能超过20台", "Too many devices selected",
                     "Çok fazla cihaz seçildi: bir güncelleme en fazla 20 cihaz içerebilir");
    // Reports the end of the transfer, not of the update: the device still has to restart. The
    // finished update is worded by 10043 and 10044.
    table.AddMessage(10015, "升级文件传输成功，等待设备重启",
                     "Succeeded to transfer upgrade file. Device rebooting",
                     "Güncelleme dosyası aktarıldı. Cihaz yeniden başlatılıyor");
    table.AddMessage(10016, "升级文件无效，升级失败", "Invalid upgrade file",
                     "Geçersiz güncelleme dosyası, güncelleme başarısız");
    table.AddMessage(10017, "正在连接设备", "Connecting device", "Cihaza bağlanılıyor");
    table.AddMessage(10019, "已连接", "Connected", "Bağlandı");
    table.AddMessage(10020, "正在升级", "Updating", "Güncelleniyor");
    table.AddMessage(10021, "升级失败", "Failed to update", "Güncelleme başarısız");
    // In a Windows menu the "&" makes the following letter the access key. All three languages use
    // A, so the key stays the same when the language changes.
    table.AddMessage(10022, "关于 Quennix(&A)...", "About Quennix(&A)...",
                     "Quennix Hakkında(&A)...");
    table.AddMessage(10023, "Quennix", "Quennix", "Quennix");
    table.AddMessage(10024, "状态", "Status", "Durum");
    table.AddMessage(10025, "网络设置", "Network Setting", "Ağ Ayarı");
    // Success comes before failure here, the reverse of pairs such as 10012 and 10013, and 2043
    // and 2045 are two apart. Look up each id by itself instead of deriving one from the other.
    table.AddMessage(10026, "恢复默认成功", "Succeeded to restored default",
                     "Varsayılan ayarlara döndürüldü");
    table.AddMessage(10027, "恢复默认失败", "Failed to restored default",
                     "Varsayılan ayarlara döndürülemedi");
    // The Turkish sentence has the file name in the middle. That works because there is a single
    // placeholder, so its place in the sentence does not affect the arguments.
    table.AddMessage(10033, "确定要使用(%s)升级设备吗？",
                     "Are you sure to use (%s) to update the devices?",
                     "Cihazlar (%s) ile güncellensin mi?");
    // "%%" prints one percent sign: formatting with 45 gives "Progress 45%". Shown without
    // formatting, the text would keep both signs.
    table.AddMessage(10034, "进度 %d%%", "Progress %d%%", "İlerleme %d%%");
    table.AddMessage(10035, "更改平台", "Change Platform", "Platformu Değiştir");
    table.AddMessage(10036, "NVR平台设置", "NVR Platform Setting", "NVR Platform Ayarı");
    // A byte is even when its lowest bit is clear: 0x02 meets the wording, 0x03 does not.
    table.AddMessage(10037, "第一个字节必须是偶数。", "First byte must be even number.",
                     "İlk bayt çift sayı olmalıdır.");
    table.AddMessage(10038, "设置TUTK失败。", "Failed to set TUTK.", "TUTK ayarlanamadı.");
    table.AddMessage(10039, "设置TUTK成功。", "Succeeded to set TUTK.", "TUTK ayarlandı.");
    table.AddMessage(10040, "设置NXP镜头失败", "Failed to set NXP Lens", "NXP lens ayarlanamadı");
    table.AddMessage(10041, "设置NXP镜头成功", "Succeeded to set NXP Lens", "NXP lens ayarlandı");
    table.AddMessage(10042, "设置设备成功", "Succeeded to set the device", "Cihaz ayarlandı");
    // Differs from 10044 only by the full stop, in all three languages, so a change of wording
    // belongs in both.
    table.AddMessage(10043, "升级成功。", "Succeeded to update.", "Güncelleme başarılı.");
    table.AddMessage(10044, "升级成功", "Succeeded to update", "Güncelleme başarılı");
    table.AddMessage(10045, "确定要将设备恢复为默认设置吗？",
                     "Are you sure to restore the devices to default?",
                     "Cihazlar varsayılan ayarlara döndürülsün mü?");
    table.AddMessage(10046, "时间已同步", "Time synchronized", "Saat eşitlendi");
    table.AddMessage(10047, "无效的IP", "Invalid IP", "Geçersiz IP");
    table.AddMessage(10048, "成功", "Success", "Başarılı");
    // An HTML fragment: the tag and the four non-breaking spaces start an indented second line,
    // and a plain text control would show them literally. The inserted id becomes part of the
    // markup too.
    table.AddMessage(10049, "P2P ID:%s<br>&nbsp;&nbsp;&nbsp;&nbsp;二维码：",
                     "P2P ID:%s<br>&nbsp;&nbsp;&nbsp;&nbsp;QR Code:",
                     "P2P ID:%s<br>&nbsp;&nbsp;&nbsp;&nbsp;QR Kodu:");
    table.AddMessage(10050, "安卓、苹果手机二维码", "Android, iPhone QR Code",
                     "Android, iPhone QR Kodu");
    table.AddMessage(10051, "无效的网关", "Invalid Gateway", "Geçersiz ağ geçidi");
    table.AddMessage(10052, "简易版不支持此功能", "Not Supported in easy version",
                     "Kolay sürümde desteklenmiyor");
    table.AddMessage(10053, "通道设置", "Channel Setting", "Kanal Ayarı");
    table.AddMessage(10054, "NXP镜头设置", "NXP Len Setting", "NXP Lens Ayarı");
    table.AddMessage(10055, "未定义", "Not defined", "Tanımsız");
    table.AddMessage(10056, "小镜头", "Samll Len", "Küçük Lens");
    table.AddMessage(10057, "大镜头", "Large Len", "Büyük Lens");
    // The limit of 12 is written into each language. Exactly 12 characters are still within it,
    // and 13 are too many.
    table.AddMessage(10058, "OSD字符超过12个", "osd chars lengthed than 12",
                     "OSD metni 12 karakterden uzun");
    // From here to 10079 the failure text comes directly before its success text, as with 10059
    // and 10060.
    table.AddMessage(10059, "设置云台失败", "Failed to set PTZ", "PTZ ayarlanamadı");
    table.AddMessage(10060, "设置云台成功", "Succeeded to set PTZ", "PTZ ayarlandı");
    table.AddMessage(10061, "设置IP自适应失败", "Failed to set IP Adaptive",
                     "IP uyarlama ayarlanamadı");
    table.AddMessage(10062, "设置IP自适应成功", "Succeeded to set IP Adaptive",
                     "IP uyarlama ayarlandı");
    table.AddMessage(10063, "设置管理员用户名和密码失败",
                     "Failed to set Admin user name and password",
                     "Yönetici kullanıcı adı ve parolası ayarlanamadı");
    table.AddMessage(10064, "设置用户名和密码成功", "Succeeded to set user name and password",
                     "Kullanıcı adı ve parola ayarlandı");
    table.AddMessage(10065, "设置NTP失败", "Failed to set NTP", "NTP ayarlanamadı");
    table.AddMessage(10066, "设置NTP成功", "Succeeded to set NTP", "NTP ayarlandı");
    table.AddMessage(10067, "设置DHCP失败", "Failed to set DHCP", "DHCP ayarlanamadı");
    table.AddMessage(10068, "设置DHCP成功", "Succeeded to set DHCP", "DHCP ayarlandı");
    // Stands alone between the pairs and shifts their numbering: failures have odd ids up to 10067
    // and even ids from 10070 on.
    table.AddMessage(10069, "IP地址为默认地址，建议修改",
                     "IP Addr is default, suggests you modify it",
                     "IP adresi varsayılan değerde, değiştirmeniz önerilir");
    table.AddMessage(10070, "设置音频失败", "Failed to set Audio", "Ses ayarlanamadı");
    table.AddMessage(10071, "设置音频成功", "Succeeded to set Audio", "Ses ayarlandı");
    table.AddMessage(10072, "设置NTSC/PAL失败", "Failed to set NTSC/PAL", "NTSC/PAL ayarlanamadı");
    table.AddMessage(10073, "设置NTSC/PAL成功", "Succeeded to set NTSC/PAL", "NTSC/PAL ayarlandı");
    table.AddMessage(10074, "设置MK NVR 32通道失败", "Failed to set MK NVR 32 Channels",
                     "MK NVR 32 kanal ayarlanamadı");
    table.AddMessage(10075, "设置MK NVR 32通道成功", "Succeeded to set MK NVR 32 Channels",
                     "MK NVR 32 kanal ayarlandı");
    table.AddMessage(10076, "设置夜间人脸模式失败", "Failed to set night face mode",
                     "Gece yüz modu ayarlanamadı");
    table.AddMessage(10077, "设置夜间人脸模式成功", "Succeeded to set night face mode",
                     "Gece yüz modu ayarlandı");
    table.AddMessage(10078, "设置低照度增强失败", "Failed to set low light enhanced",
                     "Düşük ışık iyileştirmesi ayarlanamadı");
    table.AddMessage(10079, "设置低照度增强成功", "Succeeded to set low light enhanced",
                     "Düşük ışık iyileştirmesi ayarlandı");
    // These ids are largely those of the commands in DesignedMenu's main menu; 32779 is in neither
    // designed menu. TranslateMenu takes its item texts from the language files, so an edit here
    // does not change a menu translated that way.
    table.AddMessage(32776, "升级", "Update", "Güncelle");
    table.AddMessage(32777, "设置IP", "Set IP", "IP Ayarla");
    table.AddMessage(32778, "设置附加功能", "Set Additional Function", "Ek İşlevleri Ayarla");
    table.AddMessage(32779, "中断", "Break", "Durdur");
    // The language's own name is stored in every slot, so its readers can recognise it whichever
    // language is current. The same holds for "English" below.
    table.AddMessage(32781, "中文", "中文", "中文");
    table.AddMessage(32782, "English", "English", "English");
    table.AddMessage(32783, "设备列表样式", "Device List Style", "Cihaz Listesi Görünümü");
    table.AddMessage(32784, "恢复默认", "Restore Default", "Varsayılana Dön");
    table.AddMessage(32785, "刷新", "Refresh", "Yenile");
    table.AddMessage(32786, "NVR设置", "NVR Setting", "NVR Ayarı");
    table.AddMessage(32793, "设备设置", "Device Setting", "Cihaz Ayarı");
    table.AddMessage(32795, "设置时间", "Set Time", "Saat Ayarla");
    table.AddMessage(32802, "Türkçe", "Turkic", "Türkçe");
    // Both ids are main menu commands as well: 57664 is the only item of the last popup, and 57665
    // ends the first.
    table.AddMessage(57664, "关于", "About", "Hakkında");
    table.AddMessage(57665, "退出", "Exit", "Çıkış");
}

}  // namespace i18n
