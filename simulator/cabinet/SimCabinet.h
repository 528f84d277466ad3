// A simulated cabinet controller: the board behind the USB bridge that drives
// the lens motors, the filter wheel and the lights, reports the door and the
// sample tray and keeps 32-byte memory pages. It answers the fixed-length
// request frames of the controller protocol with the state a real cabinet
// keeps, and lets tests choose the firmware version and inject faults.
//
// The cabinet has no thread: time is passed in by the bridge (CSimUsbBridge),
// so moves take simulated time and finish when the clock has moved on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace simcabinet {

struct SFirmware {
    uint8_t major = 5;
    uint8_t minor = 10;
    char letter = 'a';
};

class CSimCabinet {
public:
    explicit CSimCabinet(SFirmware firmware = {}, uint8_t boardId = 0);

    // ---- Configuration (tests set these directly; the defaults are a
    // fully equipped cabinet with a motorised lens, a six-slot wheel and a
    // lighting board).
    SFirmware firmware;
    std::string productString = "EA61";      // the product id the bridge reports, in hexadecimal
    std::string identity = "KD_USB_CONTROLER    "; // the name in the identification reply (20 characters)

    // ---- Identity of the cabinet's bridge chip (the chip maker's
    // configuration functions). The product id is productString read as
    // hexadecimal; a written product id takes effect when the chip is reset.
    uint16_t vendorId = 0x10C4;
    bool identityOpenFails = false;   // the chip cannot be opened for its identity
    bool identityCloseFails = false;  // closing the identity link fails
    bool productIdWriteFails = false; // the chip refuses a new product id
    int productIdWrites = 0;          // product ids written (accepted or not)
    int resets = 0;                   // chip resets
    int pendingProductId = -1;        // written, shown after the next reset (-1: none)
    std::array<uint8_t, 32> status{}; // status/configuration block (bytes 0 and 1 unused)
    uint8_t extensionByte = 0;
    std::array<int, 3> positions{};          // aperture, zoom, focus in motor units
    std::array<int, 6> calibration{};        // low/high per axis, as last reported
    std::array<int, 6> travel{};             // the mechanical ends a lens reset finds
    std::array<int, 7> trayFocus{};          // focus per tray position 1..7
    int motorUnitsPerSecond = 1000;          // lens motor speed
    int filterMsPerSlot = 400;               // filter wheel speed
    int lensResetMs = 4000;                  // duration of a lens reset
    uint8_t filterSlot = 1;                  // 1-based wheel slot
    bool wheelHold = false;
    std::array<uint8_t, 32> registers{};     // register block (register-form firmware)
    std::array<uint8_t, 32> oldLighting{};   // group-6 lighting frame (old layout)
    std::array<std::array<uint8_t, 32>, 121> pages{};
    bool doorOpen = false;
    // The sample tray the board detects: 1..4 when a tray sits at that
    // height between the camera and the light table, 0 when none does. A
    // cabinet starts ready to expose (door closed, no tray in the way); a
    // test that wants the tray warnings puts a tray in.
    int trayPosition = 0;

    // ---- Faults
    bool mute = false;                // takes every frame, answers none
    int wrongCommandReplies = 0;      // so many next replies carry another command number
    int echoMismatches = 0;           // so many verified page writes echo other data
    int unplugOnGroup = -1;           // unplug right after taking a frame of this group...
    int unplugOnCommand = -1;         // ...and command (-1: any)
    uint64_t doorOpensAt = UINT64_MAX; // the door opens at this time (ms of the bridge's clock)

    // ---- What the cabinet saw (tests check the frames sent); the most recent
    // kRequestHistory at most.
    static constexpr size_t kRequestHistory = 4096;
    std::vector<std::vector<uint8_t>> requests;
    bool plugged = true;

    // ---- Bridge side
    // Takes one request frame written at `now`.
    void Receive(const uint8_t* frame, size_t length, uint64_t now);
    // Bytes ready to be read at `now`.
    size_t Ready(uint64_t now);
    // Time at which `count` bytes will be ready (UINT64_MAX: never).
    uint64_t ReadyAt(size_t count);
    // Takes up to `count` ready bytes.
    size_t Take(uint8_t* out, size_t count, uint64_t now);
    // Drops every byte that is ready (flush of the receive buffer).
    void FlushReady(uint64_t now);
    // Advances the moves, the running motors and the door to `now`.
    void Advance(uint64_t now);

    // ---- Helpers for tests
    bool UsesRegisterForm() const;
    bool HasAsyncFrames() const;
    bool HasNewAsyncFormat() const;
    bool HasDoorReports() const;
    bool HighByteFirst() const;
    void PutWord(uint8_t* at, int value) const;
    int GetWord(const uint8_t* at) const;
    bool MoveInProgress() const { return m_move.active; }
    // The f-number the motorised zoom lens (status code 0x87) stands at: its
    // stop nearest to the aperture motor's share of the calibrated travel
    // (0.95 fully open at 0 %, 1.4 at 14 %, 2 at 43 %, 2.8 at 54 %, 4 at
    // 69 %, 5.6 at 79 %, 8 at 86 %, 11 at 93 %, 16 closed at 100 %).
    std::string ApertureStop() const;
    // Whether the epi white light (low or high) shines on the sample, on
    // firmware of the register form, as the last frame left the registers.
    // Safe to ask from any thread.
    bool WhiteLightOn() const { return m_whiteLight.load(); }

private:
    struct Output {
        uint64_t at;
        std::vector<uint8_t> bytes;
    };
    struct Move {
        bool active = false;
        uint64_t start = 0, end = 0;
        std::array<int, 3> from{}, to{};
        bool lens = false;
        uint8_t slotFrom = 1, slotTo = 1;
        bool wheel = false;
        bool interrupted = false;
        // The answer once the move ends: a reply (waited) or a completion frame.
        uint8_t group = 0, command = 0;
        size_t length = 0;
        bool noWait = false;
    };
    struct Run {
        int mode = 0; // 0 stopped, 1/2 directions
        uint64_t since = 0;
    };

    void Queue(uint64_t at, std::vector<uint8_t> bytes);
    std::vector<uint8_t> Reply(size_t length, uint8_t command) ;
    size_t LengthOf(uint8_t group, uint8_t command) const;
    bool Handle(const std::vector<uint8_t>& f, uint8_t group, bool noWait, uint64_t now);
    void StartMove(Move m, uint64_t now);
    void FinishMove(uint64_t at);
    int PercentToUnits(int axis, int percent) const;
    int UnitsToPercent(int axis, int units) const;
    int ClampTravel(int axis, int v) const;
    void SyncRegisters();

    std::atomic<bool> m_whiteLight{false};
    std::deque<Output> m_out;
    Move m_move;
    std::array<Run, 3> m_run{};
};

} // namespace simcabinet
