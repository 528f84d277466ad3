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
template <int Step, class Lane, class One>
[[gnu::always_inline]] inline void AlignedWordLoop(uint16_t* a, int n, bool lanes, const Lane& lane, const One& one)
{
    constexpr uintptr_t kAlign = 32;
    int i = 0;
    if (lanes) {
        const int head = std::min(n, int((kAlign - reinterpret_cast<uintptr_t>(a) % kAlign) % kAlign / 2));
        for (; i < head; ++i)
            one(i);
        constexpr int kVectors = Step >= 16 ? 2 : 32 / Step;
        for (; i + kVectors * Step <= n; i += kVectors * Step)
            [&]<int... K>(std::integer_sequence<int, K...>) __attribute__((always_inline)) {
                (lane(i + K * Step), ...);
            }(std::make_integer_sequence<int, kVectors>{});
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
