#pragma once
// CNvrSurveillPoint is the surveillance point for one channel of a network video recorder.
// It keeps the camera point's play loop but logs in to the recorder itself, addresses
// streams by a media text ("media=0/channel=%d&level=%d" live, level 0 main and 1 sub;
// any text with "media=" after its first character and without "media=0" plays back
// recorded video), controls playback, reads and writes the recorder's configuration
// blocks with their size checks, and steers PTZ through the recorder within the user's
// rights.
//
// Threads: as the camera point, plus the position thread that VodGetPlayPos starts, which
// reads the recorder's position every 500 ms; it touches no player, only the SDK with the
// handles the play thread published. The destructor stops and joins it, then ends the
// play thread, then logs out of the recorder.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sembrix/SurveillPoint.h"

class SEMBRIX_EXPORT CNvrSurveillPoint : public CSurveillPoint {
public:
    CNvrSurveillPoint();
    // A point owns its recorder login and threads: it is not copied.
    CNvrSurveillPoint(const CNvrSurveillPoint&) = delete;
    CNvrSurveillPoint& operator=(const CNvrSurveillPoint&) = delete;

    // Overrides, in slot order.
    void CloseDevice() override;
    int NVRGetConfig(long command, void* input, long inputLength, void* output, long outputSize,
                     long* returned) override;
    int NVRSetConfig(long command, void* data, long length, void* output, long outputSize,
                     long* returned) override;
    int GetChannelCount() override;
    int VodPause(int pause) override;
    double VodGetPlayPos() override;
    void VodSetPlayPos(double position) override;
    int VodSetSpeed(QX_PLAY_SPEED_E speed) override;
    int VodSetBackSpeed(QX_PLAY_SPEED_E speed) override;
    int VodSeek(int seconds) override;
    void CloseStream() override;
    ~CNvrSurveillPoint() override;
    int GetCurChannelIndex() override;
    QX_HANDLE GetDevHandle() override;
    int IsNvrRecording() override;
    int CallPreset(int preset) override;
    int DealPtz(int command, int speed, int value) override;
    void CheckSwitchChannel() override;
    int IsPlayNvr() override;
    int GetMaxReconnect() override;
    int IsPlayback() override;
    int PlayStream() override;
    // 1 when logged in to the recorder.
    virtual int Login();

    // The recorder's net-status callback (library thread): posts 0x0C01 to the message
    // window with the device handle and the status. 0.
    static int OnNetStatusFunc(QX_HANDLE handle, tagLIVE_NET_STAT status, void* user);
    // The position thread's body.
    static void _ThreadGetPlayPos(CNvrSurveillPoint* point);

private:
    SEMBRIX_NO_EXPORT void RefreshRights();
    SEMBRIX_NO_EXPORT void StopPositionThread();
    // The media text the point plays: a text the host set meanwhile, else the last one.
    SEMBRIX_NO_EXPORT CString CurrentMedia();
    // The stream VOD calls go to: the player's, while it plays; 0 without player.
    SEMBRIX_NO_EXPORT QX_HANDLE VodStream();

    std::atomic<int> m_nUserRights{-1};
    std::atomic<double> m_dNvrPos{0.0};
    std::atomic<double> m_dPosOffset{0.0};
    std::thread m_thPos;
    std::atomic<int> m_bPosThreadStop{0};
    // The position thread's sleeps: the destructor wakes it.
    std::mutex m_posLock;
    std::condition_variable m_posCv;
    // Published by the play thread for the position thread, which must not touch the
    // player (a host's Clear may delete it meanwhile).
    std::atomic<QX_HANDLE> m_hPosStream{QX_INVALID_HANDLE};
    // One login at a time: a second caller waits for the outcome of the one under way,
    // whose handle is out before the recorder has answered.
    std::mutex m_loginLock;
    std::mutex m_mediaLock;
    CString m_strMedia;  // m_mediaLock: the media text in use
};

// Recorder points are made and deleted inside the library, so host and library never mix
// their allocators. Deleting null does nothing.
extern "C" SEMBRIX_EXPORT CNvrSurveillPoint* CreateNvrSurveillPoint();
extern "C" SEMBRIX_EXPORT void DestoryNvrSurveillPoint(CNvrSurveillPoint* point);
