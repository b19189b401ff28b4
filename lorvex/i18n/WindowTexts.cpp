#include "lorvex/i18n/MessageTable.h"

namespace i18n {

// The window's own texts beyond the designed ones: refusals of typed input, the device
// list's menu and the About box. Same layout as FillMessageTable.
void FillWindowMessages(CMessageTable& table) {
    table.AddMessage(13001, "RTSP 端口必须是 1 到 65535 之间的数字。",
                     "The RTSP port must be a number from 1 to 65535.",
                     "RTSP bağlantı noktası 1 ile 65535 arasında bir sayı olmalıdır.");
    table.AddMessage(13002, "Web 端口必须是 1 到 65535 之间的数字。",
                     "The web port must be a number from 1 to 65535.",
                     "Web bağlantı noktası 1 ile 65535 arasında bir sayı olmalıdır.");
    table.AddMessage(13003, "IP 地址必须是以点分隔的四个 0 到 255 之间的数字。",
                     "The IP address must be four numbers from 0 to 255 separated by dots.",
                     "IP adresi, noktalarla ayrılmış 0 ile 255 arasında dört sayı olmalıdır.");
    table.AddMessage(13004, "子网掩码必须是以点分隔的四个 0 到 255 之间的数字。",
                     "The subnet mask must be four numbers from 0 to 255 separated by dots.",
                     "Alt ağ maskesi, noktalarla ayrılmış 0 ile 255 arasında dört sayı olmalıdır.");
    table.AddMessage(13005, "网关必须是以点分隔的四个 0 到 255 之间的数字。",
                     "The gateway must be four numbers from 0 to 255 separated by dots.",
                     "Ağ geçidi, noktalarla ayrılmış 0 ile 255 arasında dört sayı olmalıdır.");
    table.AddMessage(13006, "服务器地址必须是以点分隔的四个 0 到 255 之间的数字。",
                     "The server address must be four numbers from 0 to 255 separated by dots.",
                     "Sunucu adresi, noktalarla ayrılmış 0 ile 255 arasında dört sayı olmalıdır.");
    table.AddMessage(13007,
                     "OSD 名称不能包含以“-”开头的词，也不能以引号开头：设备会把它当作另一个选项。",
                     "The OSD name must not contain a word starting with \"-\" nor begin with a "
                     "double quote: the device would read it as another option.",
                     "OSD adı \"-\" ile başlayan bir sözcük içeremez ve çift tırnakla başlayamaz: "
                     "cihaz bunu başka bir seçenek olarak okur.");

    table.AddMessage(13100, "勾选所选行", "Tick Selected Rows", "Seçili Satırları İşaretle");
    table.AddMessage(13101, "取消勾选所选行", "Untick Selected Rows",
                     "Seçili Satırların İşaretini Kaldır");
    table.AddMessage(13102, "复制 IP", "Copy IP", "IP'yi Kopyala");
    table.AddMessage(13103, "复制 ID", "Copy ID", "ID'yi Kopyala");
    table.AddMessage(13104, "复制 P2P ID", "Copy P2P ID", "P2P ID'yi Kopyala");
    table.AddMessage(13105, "打开网页", "Open Web Page", "Web Sayfasını Aç");
    table.AddMessage(13106, "刷新此设备", "Refresh This Device", "Bu Cihazı Yenile");

    table.AddMessage(13300, "排队中 %s/%s", "Queued %s/%s", "Sırada %s/%s");
    table.AddMessage(13310, "以下设备将获得这些地址：",
                     "These devices get these addresses:", "Bu cihazlar şu adresleri alacak:");
    table.AddMessage(13311, "不更改", "not changed", "değiştirilmez");
    table.AddMessage(13312, "（离开当前网络）", " (leaves its network)", " (ağından çıkar)");
    table.AddMessage(13313, "警告：%s 台设备将离开当前所在的网络，本机可能无法再访问它们。",
                     "Warning: %s device(s) will leave the network they are on now and may no "
                     "longer be reachable from this PC.",
                     "Uyarı: %s cihaz şu anki ağından çıkacak ve bu bilgisayardan "
                     "erişilemeyebilir.");
    table.AddMessage(13314, "确定设置这些地址吗？", "Set these addresses?",
                     "Bu adresler ayarlansın mı?");
    table.AddMessage(13320, "%s %s (%s)：%s", "%s on %s (%s): %s", "%s, %s (%s): %s");
    table.AddMessage(13321, "成功", "succeeded", "başarılı");
    table.AddMessage(13322, "失败", "failed", "başarısız");
    table.AddMessage(13323, "无应答", "no reply", "yanıt yok");
    table.AddMessage(13324, "无法发送", "could not send", "gönderilemedi");
    table.AddMessage(13325, "已拒绝，未发送", "refused, nothing sent",
                     "reddedildi, hiçbir şey gönderilmedi");
    table.AddMessage(13326, "未执行", "not reached", "ulaşılmadı");
    table.AddMessage(13327, "%s：%s 台成功，%s 台失败", "%s: %s succeeded, %s failed",
                     "%s: %s başarılı, %s başarısız");
    table.AddMessage(13328, "，%s 台未执行", ", %s not reached", ", %s ulaşılmadı");
    table.AddMessage(13330, "音频", "Audio", "Ses");
    table.AddMessage(13331, "低照度", "Low light", "Düşük ışık");
    table.AddMessage(13332, "视频制式", "Video standard", "Video standardı");
    table.AddMessage(13333, "时间同步", "Time sync", "Saat eşitleme");
    table.AddMessage(13334, "NVR 注册", "NVR registration", "NVR kaydı");
    table.AddMessage(13335, "设备设置", "Device setting", "Cihaz ayarı");
    table.AddMessage(13336, "IP 设置", "IP setting", "IP ayarı");
    table.AddMessage(13337, "恢复默认", "Restore defaults", "Varsayılanlara dönüş");
    table.AddMessage(13338, "端口", "Ports", "Bağlantı noktaları");
    table.AddMessage(13340, "保存日志…", "Save log…", "Günlüğü Kaydet…");
    table.AddMessage(13350, "已完成 %s/%s，%s 个失败", "%s of %s done, %s failed",
                     "%s / %s tamamlandı, %s başarısız");
    table.AddMessage(13351, "已停止", "Stopped", "Durduruldu");
    table.AddMessage(13352, "停止运行", "Stop the Run", "Çalışmayı Durdur");
    table.AddMessage(13200, "版本 %s", "Version %s", "Sürüm %s");
    // What an upgraded device runs once it is back from its reboot.
    table.AddMessage(13360, "现运行 %s", "now runs %s", "şimdi %s çalışıyor");
    table.AddMessage(13361, "重启后仍为旧版本 %s", "Came back with the old version %s",
                     "Eski sürümle (%s) geri döndü");
    table.AddMessage(13362, "重启后未再找到设备", "Not found again after the reboot",
                     "Yeniden başlatmadan sonra bulunamadı");
}

}  // namespace i18n
