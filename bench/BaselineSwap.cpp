// The plain way to write the swap listing, for the throughput benchmark to
// measure Quorvane against: the recursive exchange on a by-value copy of a
// 100-slot array at every call, and fprintf. Reads n and n values from
// "input.txt" and writes the same bytes as Quorvane to "output.txt".
#include <cstdint>
#include <cstdio>

namespace {

struct Items {
    int slots[100];  // position p in slots[p - 1]
};

FILE* output = nullptr;
int64_t count = 0;

void Exchange(Items& items, int i, int k) {
    const int held = items.slots[i - 1];
    items.slots[i - 1] = items.slots[k - 1];
    items.slots[k - 1] = held;
}

// Position k holds in turn its own value, then those of positions 1 to k - 1;
// each exchange starts from the arrangement this call received.
void Permute(int k, int n, Items items) {
    if (k == 1) {
        for (int i = 1; i <= n; ++i) std::fprintf(output, "%d ", items.slots[i - 1]);
        std::fprintf(output, "\r\n");
        ++count;
        return;
    }
    Permute(k - 1, n, items);
    for (int i = 1; i < k; ++i) {
        Exchange(items, i, k);
        Permute(k - 1, n, items);
        Exchange(items, i, k);
    }
}

}  // namespace

int main() {
    FILE* input = std::fopen("input.txt", "rb");
    int n = 0;
    if (input == nullptr || std::fscanf(input, "%d", &n) != 1 || n < 0 || n > 100) {
        std::fprintf(stderr, "BaselineSwap: \"input.txt\" must hold n from 0 to 100\n");
        return 1;
    }
    Items values{};
    for (int i = 1; i <= n; ++i) {
        if (std::fscanf(input, "%d", &values.slots[i - 1]) != 1) {
            std::fprintf(stderr, "BaselineSwap: \"input.txt\" must hold n values after n\n");
            return 1;
        }
    }
    std::fclose(input);

    output = std::fopen("output.txt", "wb");
    if (output == nullptr) {
        std::fprintf(stderr, "BaselineSwap: cannot create \"output.txt\"\n");
        return 1;
    }
    if (n == 0) {
        // No value to arrange: one empty line, as Quorvane writes.
        std::fprintf(output, "\r\n");
        count = 1;
    } else {
        Permute(n, n, values);
    }
    std::fprintf(output, "%lld\r\n", static_cast<long long>(count));
    if (std::fclose(output) != 0) {
        std::fprintf(stderr, "BaselineSwap: writing \"output.txt\" failed\n");
        return 1;
    }
    return 0;
}
