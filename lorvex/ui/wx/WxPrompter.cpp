/*
 * Shows modal dialogs and hands back what the user chose, whichever thread asks. Each method wraps
 * its dialog in a lambda for OnUiThread, which runs it at once on the main thread, or queues it
 * there and blocks the caller until the dialog is closed. The settings dialogs also go through
 * RunDialog, which turns OK into values and any other ending into an empty optional. While a
 * worker waits here, the main thread must keep handling events and must not wait for that worker,
 * or neither gets any further.
 */
#include "lorvex/ui/wx/WxPrompter.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <future>
#include <type_traits>

#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/wx/CAudioDlg.h"
#include "lorvex/ui/wx/CChannelSettingDlg.h"
#include "lorvex/ui/wx/CDevAffiFunDlg.h"
#include "lorvex/ui/wx/CEnableDlg.h"
#include "lorvex/ui/wx/CIpSettingDlg.h"
#include "lorvex/ui/wx/CListStyleDlg.h"
#include "lorvex/ui/wx/CLowLightDlg.h"
#include "lorvex/ui/wx/CNvrSettingDlg.h"
#include "lorvex/ui/wx/CP2PPageDlg.h"
#include "lorvex/ui/wx/CVideoStandardDlg.h"
#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {
namespace {

constexpr uint32_t kProductNameMessage = 10023;
constexpr uint32_t kYesMessage = 2030;
constexpr uint32_t kNoMessage = 2031;

// Runs `ask` on the UI thread and returns its answer to the calling thread.
template <typename Ask>
auto OnUiThread(Ask ask) -> std::invoke_result_t<Ask> {
    // The main thread must not queue and wait: it would block the very loop that has to run the
    // call. Without an application there is no loop to queue to, so `ask` then runs on the calling
    // thread.
    if (wxIsMainThread() || wxTheApp == nullptr) return ask();
    using Answer = std::invoke_result_t<Ask>;
    // Shared because std::promise cannot be copied, while the queued lambda may be. It also keeps
    // the promise alive until set_value has returned, even if the woken worker has already left
    // this function.
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();
    // `ask` is copied, but the callers' lambdas capture by reference, so it still points into the
    // waiting caller's stack. That holds only because get() below does not return before the
    // answer is set.
    wxTheApp->CallAfter([promise, ask] {
        // A void call such as ShowMessage has no result to pass on, so set_value() merely signals
        // that the box was closed.
        if constexpr (std::is_void_v<Answer>) {
            ask();
            promise->set_value();
        } else {
            promise->set_value(ask());
        }
    });
    return answer.get();
}

// The result type follows from the dialog's own Values(), so a new dialog needs only a matching
// constructor, ShowModal() and Values(). The decay makes it a plain value that outlives the local
// dialog.
template <typename Dialog, typename... Args>
auto RunDialog(wxWindow* parent, const Args&... args)
    -> std::optional<std::decay_t<decltype(std::declval<Dialog>().Values())>> {
    Dialog dialog(parent, args...);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.Values();
}

}  // namespace

void WxPrompter::ShowMessage(const std::string& text) {
    OnUiThread([&] { CLorvexDialog::ShowMessage(m_parent, text); });
}

bool WxPrompter::AskYesNo(const std::string& text) {
    return OnUiThread([&] {
        wxMessageDialog box(m_parent, ToWx(text), ToWx(i18n::GetMessage(kProductNameMessage)),
                            wxYES_NO | wxICON_QUESTION);
        const std::string yes = i18n::GetMessage(kYesMessage);
        const std::string no = i18n::GetMessage(kNoMessage);
        // Both labels are replaced or neither: if only one text is found, the box keeps its own
        // pair instead of mixing two languages.
        if (!yes.empty() && !no.empty()) box.SetYesNoLabels(ToWx(yes), ToWx(no));
        // Any result other than Yes counts as no.
        return box.ShowModal() == wxID_YES;
    });
}

std::optional<IpSettingValues> WxPrompter::AskIpSetting(uint32_t address) {
    return OnUiThread([&] { return RunDialog<CIpSettingDlg>(m_parent, address); });
}

std::optional<EnableValues> WxPrompter::AskEnable(const EnableValues& values) {
    return OnUiThread([&] { return RunDialog<CEnableDlg>(m_parent, values); });
}

std::optional<AudioValues> WxPrompter::AskAudio(const AudioValues& values) {
    return OnUiThread([&] { return RunDialog<CAudioDlg>(m_parent, values); });
}

std::optional<LowLightValues> WxPrompter::AskLowLight(const LowLightValues& values) {
    return OnUiThread([&] { return RunDialog<CLowLightDlg>(m_parent, values); });
}

std::optional<VideoStandardValues> WxPrompter::AskVideoStandard(const VideoStandardValues& values) {
    return OnUiThread([&] { return RunDialog<CVideoStandardDlg>(m_parent, values); });
}

std::optional<NvrSettingValues> WxPrompter::AskNvrSetting(const NvrSettingValues& values) {
    return OnUiThread([&] { return RunDialog<CNvrSettingDlg>(m_parent, values); });
}

std::optional<ChannelSettingValues> WxPrompter::AskChannelSetting(
    const ChannelSettingValues& values) {
    return OnUiThread([&] { return RunDialog<CChannelSettingDlg>(m_parent, values); });
}

std::optional<ColumnFlags> WxPrompter::AskListStyle(const ColumnFlags& visible) {
    return OnUiThread([&] { return RunDialog<CListStyleDlg>(m_parent, visible); });
}

std::optional<DevAffiFunValues> WxPrompter::AskDevAffiFun(const DevAffiFunValues& values) {
    return OnUiThread([&] { return RunDialog<CDevAffiFunDlg>(m_parent, values); });
}

std::optional<std::string> WxPrompter::AskSavePath(const std::string& default_name) {
    // The return type is spelled out because nullopt and a string would not deduce to one type.
    return OnUiThread([&]() -> std::optional<std::string> {
        wxFileDialog dialog(m_parent, ToWx(i18n::GetMessage(kProductNameMessage)), wxEmptyString,
                            ToWx(default_name), "CSV (*.csv)|*.csv",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return FromWx(dialog.GetPath());
    });
}

std::optional<std::string> WxPrompter::AskPackagePath() {
    return OnUiThread([&]() -> std::optional<std::string> {
        wxFileDialog dialog(m_parent, ToWx(i18n::GetMessage(kProductNameMessage)), wxEmptyString,
                            wxEmptyString, "Packet File(*.tgz)|*.tgz",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return FromWx(dialog.GetPath());
    });
}

void WxPrompter::ShowP2pPage(const std::string& page_path) {
    OnUiThread([&] {
        // The page gives no answer, so its result is dropped, but a calling worker still waits
        // until it is closed.
        CP2PPageDlg dialog(m_parent, page_path);
        dialog.ShowModal();
    });
}

}  // namespace ui::wx
