// The loop over a row of 16-bit words that is read and written in place, for
// the kernel bodies (RowKernelsBody.h, LevelKernelsBody.h): included by them
// inside each path's namespace and target options, without includes or guard.
// Not for use anywhere else.
//
// The words before the row's first 32-byte boundary go one at a time, then
// 64 bytes at a time (two vectors of Step words from AVX2 up, four on the
// baseline, whose loop would otherwise spend a third of its instructions on
// counting) with every load and store of the row on a boundary (a bitmap's
// header puts image rows off it, and a vector that spans two cache lines
// costs two), then single vectors, then the rest one at a time.
// lane(i) does words i .. i + Step - 1, one(i) word i; lanes false leaves
// every word to one.
//
// On a run longer than the second-level cache holds, each 64-byte step asks
// for the line 4 KiB ahead of it in the row and in the other image read
// beside it (other; null for none): the processor's own reading ahead stops
// at the end of each 4 KiB page, and on a whole image in memory the loop
// then waited for every page's first lines. Shorter runs, most likely in
// the caches already, are spared the requests. ReadAhead false leaves them
// out: the plain sum and difference of two images, whose steps are one
// instruction a vector, gained nothing clear with them on a whole image,
// and the AVX2 sum lost (0.96 to 0.99 of the peer's time without, 1.04 to
// 1.06 with).
template <int Step, bool ReadAhead, class Lane, class One>
[[gnu::always_inline]] inline void AlignedWordLoop(uint16_t* a, const uint16_t* other, int n, bool lanes,
                                                   const Lane& lane, const One& one)
{
    constexpr uintptr_t kAlign = 32;
    constexpr int kAheadFrom = 1 << 18;
    const auto Ahead = [](const uint16_t* p) __attribute__((always_inline)) {
        return reinterpret_cast<uintptr_t>(p) + 4096;
    };
    int i = 0;
    if (lanes) {
        const int head = std::min(n, int((kAlign - reinterpret_cast<uintptr_t>(a) % kAlign) % kAlign / 2));
        for (; i < head; ++i)
            one(i);
        constexpr int kVectors = Step >= 16 ? 2 : 32 / Step;
        const auto steps = [&](auto ahead) __attribute__((always_inline)) {
            for (; i + kVectors * Step <= n; i += kVectors * Step) {
                if constexpr (decltype(ahead)::value) {
                    // A prefetch never faults: past the row's end it asks
                    // for nothing harmful (the address is only counted).
                    __builtin_prefetch(reinterpret_cast<const void*>(Ahead(a + i)), 1);
                    if (other)
                        __builtin_prefetch(reinterpret_cast<const void*>(Ahead(other + i)));
                }
                [&]<int... K>(std::integer_sequence<int, K...>) __attribute__((always_inline)) {
                    (lane(i + K * Step), ...);
                }(std::make_integer_sequence<int, kVectors>{});
            }
        };
        if (ReadAhead && n >= kAheadFrom)
            steps(std::true_type{});
        else
            steps(std::false_type{});
        for (; i + Step <= n; i += Step)
            lane(i);
    }
    for (; i < n; ++i)
        one(i);
}

// body(std::true_type{}) where plain holds, else body(std::false_type{}):
// lets a kernel leave out of its lanes the steps that change nothing in the
// common case (a shift by 0, a cut at 65535).
template <class Body> [[gnu::always_inline]] inline void WhetherPlain(bool plain, const Body& body)
{
    if (plain)
        body(std::true_type{});
    else
        body(std::false_type{});
}
