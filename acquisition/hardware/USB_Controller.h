// The cabinet's USB controller: lens motors (aperture, zoom, focus), filter
// wheel, lights, door and tray inputs and the controller's memory pages,
// reached through the USB bridge (platform/usbbridge).
//
// Every command is one blocking transaction on the calling thread: the link
// is opened, the request frame written, the reply awaited and checked, the
// link closed again. Frame forms, byte order and command sets follow the
// firmware version that ReadVersion learns. Results are booleans (true =
// success); nothing throws. Failed exchanges are appended to the log file
// named at construction (rotated at kLogLimit bytes; an empty name: no log).
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace usbbridge {
// The forward declaration is enough here because std::shared_ptr may be declared on an incomplete
// type. Code that creates or calls the bridge needs its full definition.
class CUsbBridge;
}

// Version, status, registers and lens data are kept in the object between transactions, and the
// inline getters return those copies without any traffic. Until ReadVersion has filled the version
// fields they hold major 0 and letter 'X', so version-dependent choices mean nothing before that.
// The class has no mutex of its own, so callers on several threads must put their calls in order
// themselves.
class CUSB_Controller {
public:
    // Marks "no device" in m_deviceIndex. Index 0 stays usable as a real index, so compare with
    // this constant and not with zero.
    static constexpr uint32_t kNoDevice = 0xFFFF;
    static constexpr int64_t kLogLimit = 256 * 1024;

    // The four fields share one type, so a catalogue row with two values swapped still compiles;
    // keep the order group, command, request length, reply length. Being bytes, the lengths cannot
    // exceed 255.
    struct SCommand {
        uint8_t group, command, requestLength, replyLength;
    };
    // The command catalogue, 48 entries.
    static const std::array<SCommand, 48> kCommands;

    CUSB_Controller(uint8_t boardId, const QString& logFileName);
    virtual ~CUSB_Controller();
    CUSB_Controller(const CUSB_Controller&) = delete;
    // The owner lets the controller go without its exit sequence (no lighting
    // writes, no wheel release, no message): the destructor only closes the link.
    void Abandon() { m_abandoned = 1; }
    // A copy would duplicate the raw m_handle and leave two objects answering for one link.
    // Declaring the copy operations as deleted also suppresses the implicit moves, so the object
    // has to be held by pointer or reference, or stay where it was built.
    CUSB_Controller& operator=(const CUSB_Controller&) = delete;

    // ---- Transport and framing
    bool Open(uint32_t deviceIndex);
    void Close();
    // The frame pointer is not const, so the signature gives no promise that the caller's bytes
    // come back unchanged.
    bool SendCommand(uint8_t group, uint8_t command, uint32_t length, uint8_t* frame);
    bool ReadReply(uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
    bool PollAsyncStatus();
    bool WaitAsyncStatus();
    // SplitWord and JoinWord must agree on the byte order: 0x1234 travels as 0x12, 0x34 in one
    // order and as 0x34, 0x12 in the other. Joining with the wrong order would turn 0x1234 (4660)
    // into 0x3412 (13330).
    void SplitWord(int value, uint8_t& first, uint8_t& second) const;
    int JoinWord(uint8_t first, uint8_t second) const;

    // ---- Identity, version and status
    bool Identify();
    bool ReadVersion();
    QString GetVersionText() const;
    bool ReadStatus();
    bool WriteConfiguration(const uint8_t* block32);
    bool IncrementUseCounter(uint32_t value);
    void ReadExtension();
    QString GetProductString() const { return m_productString; }

    // These queries are const and so cannot call the non-const Exchange; they answer from what
    // earlier reads stored.
    bool IsLightingCapable() const;
    bool IsFirmware28x() const;
    bool IsLateFirmware() const;
    bool IsFirmware281gPlus() const;
    bool IsFirmware271e() const;
    bool IsFirmware510() const;
    uint8_t GetLightBoardType() const;
    int GetFilterSlotMax() const;
    bool IsWheelSlotDirect() const;
    bool HasFixedLens() const;
    uint8_t GetOptionFlag() const;
    // Both 0 and 255 count as "no board". 255 is the initial value of the field, so the answer is
    // also false before a type has been stored.
    bool HasLightingBoard() const { return m_lightBoardType != 0 && m_lightBoardType != 255; }

    // ---- Discovery, connection and shutdown
    void FindDevice();
    bool VerifyDevice(uint32_t deviceIndex);
    bool GetNoReplyFlag() const { return m_noReply != 0; }
    bool VerifyWithBoardId(uint8_t boardId);
    bool IsDevicePresent();
    bool Connect(bool restoreWhiteEpi);
    bool Reconnect();

    // ---- Lens motors and lens tables
    bool RunMotorOnce(int axis, int mode, int hold);
    // The wrappers below fix the numbering: axis 0 is aperture, 1 zoom, 2 focus; mode 0 stops,
    // while modes 1 and 2 run in opposite directions.
    bool RunMotor(int axis, int mode);
    bool RunApertureMotor(bool dir) { return RunMotor(0, dir ? 2 : 1); }
    // Zoom maps the direction the other way round: true gives mode 1 here but mode 2 for aperture
    // and focus. Making the three look alike would reverse the zoom.
    bool RunZoomMotor(bool dir) { return RunMotor(1, dir ? 1 : 2); }
    bool RunFocusMotor(bool dir) { return RunMotor(2, dir ? 2 : 1); }
    bool StopApertureMotor() { return RunMotor(0, 0); }
    bool StopZoomMotor() { return RunMotor(1, 0); }
    bool StopFocusMotor() { return RunMotor(2, 0); }
    bool StepMotor(int axis, int direction, int speed, int hold);
    bool StepAperture(bool dir);
    bool StepZoom(bool dir);
    bool StepFocus(bool dir);
    bool RunFocusAtSpeed(bool dir, int speed);
    bool HasOldFocusSpeed() const { return m_oldFocusSpeed != 0; }

    bool ReadLensPositions(int& aperture, int& zoom, int& focus);
    bool ReadMotorPositions(int& aperture, int& zoom, int& focus);
    bool RefreshLensPositions();
    bool GetApertureZoomPresets(int& aperture, int& zoom);
    bool GetApertureFocusPresets(int& aperture, int& focus);
    void GetLensTexts(QString& aperture, QString& zoom, QString& focus) const;

    // noWait and force are neighbouring bools, so swapping them at a call compiles without
    // complaint.
    bool MoveAxis(int axis, int position, bool noWait, bool force);
    bool SetLensPositions(int aperture, int zoom, int focus, bool noWait);
    bool SetLensPresets(int aperture, int zoom, int focus, bool noWait);
    bool SelectAperture(int index, bool storeOnly, bool queryOnly, int* position);
    bool MoveApertureToPreset(int target, bool queryOnly, int* position);
    bool MoveApertureToPercent(int target, bool noWait, bool queryOnly, int* position);
    bool SelectZoom(int index);
    // The three axes, the slot and the tray flag are non-const references, so the call may change
    // the caller's variables; keep a copy if the requested values are needed afterwards.
    // doorOpened is reported apart from the success result.
    bool MultiMotorMove(int& aperture, int& zoom, int& focus, int& slot, int& trayFlag, bool noWait,
                        const QString* doorPrompt, bool& doorOpened);

    bool ResetLens(bool useZeros);
    bool ReadLensCalibration();
    // An array parameter is only a pointer, so the 6 is not enforced. The caller must supply room
    // for all six values of m_calibration.
    void GetLensCalibration(int values[6]) const;
    // Limits are seven values, calibration six. Passing a calibration-sized array here compiles,
    // but its last element would lie outside the array.
    bool ReadLensLimits(int values[7]);
    bool WriteLensLimits(const int values[7]);
    bool StoreFocusForTray(int alternate);
    bool MoveFocusForTray(int alternate, int offsetFrom, int offsetTo, bool noWait, bool queryOnly, int* position);

    int GetPresetText(int axis, int index, QString& text) const;
    int FindPresetForPosition(int axis, int position, QString& text) const;
    int IrisPositionForPreset(int preset);
    int ApertureIndexForPosition(int value) const;

    // ---- Filter wheel, lights and memory
    bool MoveFilterWheel(int slot, bool noWait, bool hold, const QString* doorPrompt, bool& doorOpened);
    bool FilterWheelRelease(const QString* doorPrompt);
    int GetFilterPosition();

    bool ReadLightingState(int flag);
    bool WriteLightingState();
    bool ReadRegisterBlock(int flag);
    bool WriteRegisterBlock();

    // The return value tells whether the query succeeded, not whether the door is open; that is in
    // the reference argument. The other bool getters with a reference argument follow the same
    // pattern, so test both.
    bool IsDoorOpen(bool& open) const;
    bool GetTransilluminatorState(bool& on, bool& second, int& third);
    bool SetTransilluminator(bool on, bool second, int third);
    bool GetEpiLightState(bool& on, bool& a, bool& b, bool& high, int& level) const;
    bool SetEpiLight(bool on, bool a, bool b, bool high, int level);
    bool GetWhiteEpiState(bool& on) const;
    bool SetWhiteLightEpi(bool on, bool both);
    bool GetUvEpiState(bool& on);
    bool GetUvEpiSources(bool& a, bool& b, bool& c) const;
    // Mind the parameter order: first, third, second. SetEpiUv(true, false, true, false) therefore
    // names the third source, not the second. ApplyEpiUv uses the same order.
    bool SetEpiUv(bool on, bool first, bool third, bool second);
    bool GetLightingFlag(bool& on) const;
    bool GetAuxiliaryFlag(bool& on) const;
    bool SetAuxiliary(bool on);
    bool SetLightingFlag(bool on);
    bool SetEpiFilterFlags(bool a, bool b, bool c);
    bool ClearMoveBit();
    bool GetLightingBit3(bool& on) const;
    bool IsTransilluminatorActive() const;
    int GetEpiModuleKind() const;
    int GetLightTableCode() const;
    int GetTableCode();

    // The Apply methods take exactly the same parameters as the Set methods of the same name, so
    // mixing up the two families is not caught by the compiler.
    bool ApplyTransilluminator(bool on, bool second, int third);
    bool ApplyEpiLight(bool on, bool a, bool b, bool high, int level);
    bool ApplyWhiteLightEpi(bool on, bool both);
    bool ApplyEpiUv(bool on, bool first, bool third, bool second);
    bool ApplyAuxiliary(bool on);

    // refresh is a non-const reference, so a caller has to pass a variable and must expect it to
    // be changed.
    int GetTrayPosition(bool& refresh, int readFlag);
    bool ReadPage(int page, uint8_t out[32]);
    bool WritePage(int page, const uint8_t data[32], bool verify);
    bool WriteFilterTableMarker();
    bool IsFilterTableDefined();
    bool WriteFilterIndexMarker(bool set);
    bool IsFilterIndexDefined();
    bool ReadFilterSlot(int page, int& code, QString& name);
    bool WriteFilterSlot(int page, int code, const QString& name);
    // Nothing is returned, so a caller cannot learn from the call itself whether the load worked.
    void LoadFilterSlotCache();
    bool GetFilterSlotInfo(int slot, int& number, int& filterId);
    bool SetFilterSlotInfo(int slot, int number, int filterId);
    bool FindFilterSlot(int filterId, int& number);
    int GetStoredTableType();
    bool SetStoredTableType(int value);
    bool HasPage21Option();

    // ---- Fields read by the camera board
    uint8_t GetMajor() const { return m_major; }
    uint8_t GetMinor() const { return m_minor; }
    char GetLetter() const { return m_letter; }
    uint8_t GetLensPresent() const { return m_lensPresent; }
    uint8_t GetOpticsKind() const { return m_opticsKind; }
    uint8_t GetLensStatus() const { return m_lensStatus; }
    // Changes only the stored byte; no command goes to the controller. SetTableKind and
    // SetExitWhiteEpi likewise just store their argument.
    void SetLensStatus(uint8_t status) { m_lensStatus = status; }
    uint8_t GetOpticsCode6() const { return m_opticsCode6; }
    uint8_t GetFilterWheelKind() const { return m_wheelKind; }
    uint8_t GetTableKind() const { return m_tableKind; }
    void SetTableKind(uint8_t kind) { m_tableKind = kind; }
    uint32_t GetConnectionCounter() const { return m_connectionCounter; }
    uint8_t GetBoardId() const { return m_boardId; }
    bool IsAccepted() const { return m_accepted != 0; }
    uint8_t GetVariantByte() const { return m_variant; }
    uint32_t GetExtensionByte() const { return m_extension; }
    void SetExitWhiteEpi(uint8_t state) { m_exitWhiteEpi = state; }
    uint32_t GetDeviceIndex() const { return m_deviceIndex; }
    uint32_t GetLastStatus() const { return m_lastStatus; }
    bool IsLinkLost() const { return m_lostLink != 0; }
    // The link is closed after each transaction, so false is the normal answer between commands
    // and no sign of a lost controller. IsLinkLost reads a separate flag for that.
    bool IsLinkOpen() const { return m_handle != nullptr; }
    bool IsMotorStopped() const { return m_motorStopped != 0; }
    bool IsPendingNoReply() const { return m_pendingNoReply != 0; }
    bool IsMultiMovePending() const { return m_multiMovePending != 0; }
    bool HasNoWaitMoves() const { return m_noWaitMoves != 0; }
    bool HasAsyncFrames() const { return m_asyncFrames != 0; }
    bool HasFilterRelease() const { return m_filterRelease != 0; }
    bool HasDoorReports() const { return m_doorReports != 0; }
    bool HasNewAsyncFormat() const { return m_newAsyncFormat != 0; }
    bool HasGroup5Run() const { return m_group5Run != 0; }
    bool IsWheelHeld() const { return m_wheelHold != 0; }
    // Returns a reference to the live block, not a snapshot: later changes to the registers show
    // through it, and it must not outlive the controller. Copy the array to compare before and
    // after.
    const std::array<uint8_t, 32>& GetRegisterBlock() const { return m_registers; }
    QString GetLogFileName() const { return m_logFileName; }

private:
    struct SLensEntry {
        int32_t value = 0;
        QString text;
    };
    // The defaults are not all zero: transSecond and whiteEpi start at 1. Reset by assigning a
    // fresh SOldLighting, since clearing the memory to zero would lose those two.
    struct SOldLighting {
        uint8_t transOn = 0, transSecond = 1, transLevel = 0;
        uint8_t epiOn = 0, epiHigh = 0, epiA = 0, epiB = 0, whiteEpi = 1, uvEpi = 0;
        uint8_t lightingFlag = 0, auxiliary = 0, doorOpen = 0, power = 0;
    };
    // The defaults -1 and 0xFF keep an unfilled entry distinct from one that holds zeros.
    struct SSlotEntry {
        int32_t number = -1;
        // One byte, whereas the slot methods take the id as int. Storing 256 here would leave 0,
        // and storing 255 would look like an unfilled entry.
        uint8_t filterId = 0xFF;
    };

    // One request/reply transaction; the link is closed on every path.
    bool Exchange(uint8_t group, uint8_t command, uint8_t* frame, uint32_t length, uint32_t timeoutMs,
                  bool checkCommand = true, uint8_t* reply = nullptr);
    bool CheckReply(const uint8_t* reply, uint8_t command);
    void LogFailure(const QString& what);
    void ResetVersion();
    void ResetStateAfterSearch();
    bool RawStatusRead(uint8_t block[32]);
    bool Ready();
    uint8_t LensGroup() const;
    // Command 13 of the wide protocol: one motor (axis) to position. With
    // noWait the command goes without waiting for the reply, which is then
    // pending; otherwise nothing is pending afterwards.
    bool MoveMotorWide(int axis, int position, bool noWait);
    // True from major 4 upwards, so 4 and 5 both qualify. It is also false while the version is
    // still unknown, because the major is then 0.
    bool Wide() const { return m_major >= 4; }
    bool Is2xFrom281f() const;
    // Major 4 and above pass on the second test alone, whatever the minor number and letter are.
    bool Is281fOrMajor4() const { return Is2xFrom281f() || m_major >= 4; }
    bool HasLightingAccess() const;
    bool IsRegisterForm() const;
    bool IsExactly(int major, int minor, char letter) const;
    bool DoorOpenFlag() const;
    bool DoorPrompt(const QString* prompt);
    void RecomputeTableKind();
    // Bit 0 is the lowest: a register byte of 0x0A gives true for bits 1 and 3 and false for 0 and
    // 2. The index is not checked, so byte must lie in 0 to 31.
    bool RegBit(int byte, int bit) const { return (m_registers[byte] >> bit) & 1; }
    void SetRegBit(int byte, int bit, bool on);
    void Sleep(uint32_t ms);

    std::shared_ptr<usbbridge::CUsbBridge> m_bridge;
    QString m_logFileName;

    // Transport
    void* m_handle = nullptr;
    uint32_t m_lastStatus = 0;
    QString m_productString;
    uint32_t m_deviceIndex = kNoDevice;
    uint32_t m_readTimeout = 0;
    uint32_t m_writeTimeout = 0;
    // The flags are bytes, and their getters compare with zero, so any non-zero value counts as
    // set.
    uint8_t m_lostLink = 0;
    uint8_t m_pendingNoReply = 0;
    uint8_t m_multiMovePending = 0;
    uint8_t m_lastGroup = 0;
    uint8_t m_lastCommand = 0;

    // Version and features
    uint8_t m_major = 0;
    uint8_t m_minor = 0;
    // A placeholder until the version is known. In ASCII 'X' (88) sorts before the lower-case
    // letters, which start at 97, so an ordered comparison with one of those treats it as earlier.
    char m_letter = 'X';
    // These feature flags start at 0, so a feature reads as absent until something sets its flag.
    uint8_t m_noWaitMoves = 0, m_asyncFrames = 0, m_filterRelease = 0, m_doorReports = 0;
    uint8_t m_newAsyncFormat = 0, m_oldFocusSpeed = 0, m_group5Run = 0;

    // Status
    uint8_t m_lensPresent = 0, m_opticsKind = 0, m_lensStatus = 0, m_opticsCode6 = 0;
    uint8_t m_wheelKind = 0;
    uint8_t m_lightBoardType = 255;
    uint8_t m_tableKind = 0;
    uint32_t m_connectionCounter = 0;
    // The only scalar member without an initialiser, so the constructor has to set it.
    uint8_t m_boardId;
    uint8_t m_accepted = 0;
    uint8_t m_option = 0;
    uint8_t m_variant = 0;
    uint32_t m_extension = 0;
    // Separate from m_pendingNoReply: GetNoReplyFlag reads this one and IsPendingNoReply the
    // other.
    uint8_t m_noReply = 0;

    // Lens
    std::array<SLensEntry, 3> m_lens;
    // The empty braces zero the array; without them its ints would start indeterminate. m_lens and
    // m_slots need none because their element types carry defaults.
    std::array<int, 6> m_calibration{};
    // Starts at 1, so the motors count as stopped before any have been run.
    uint8_t m_motorStopped = 1;

    // Lights, wheel and memory
    std::array<uint8_t, 32> m_registers{};
    SOldLighting m_old;
    uint8_t m_exitWhiteEpi = 0;
    std::array<uint8_t, 3> m_uvSources{};
    // Eight bytes longer than the 32 data bytes that ReadPage and WritePage exchange with their
    // callers, so do not use its size for copying to or from their buffers.
    std::array<uint8_t, 40> m_page{};
    // Valid indices are 0 to 5, and operator[] of std::array does not check them, so a slot number
    // must be brought into that range first.
    std::array<SSlotEntry, 6> m_slots;
    // Starts at 0 because the entries hold only their defaults until the cache has been loaded.
    uint8_t m_slotCacheValid = 0;
    uint8_t m_indexMarkerPresent = 0;
    uint8_t m_wheelHold = 0;
    uint8_t m_abandoned = 0;
};
