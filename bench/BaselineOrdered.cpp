// The plain way to write the ordered listing, for the throughput benchmark to
// measure Quorvane2 against: std::next_permutation and std::ofstream, nothing
// tuned. Reads n from "input.txt" and writes the same bytes as Quorvane2 to
// "output.txt": every arrangement of 1 to n in increasing order, each number
// followed by one blank, CR LF after each line, then the count line.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numeric>
#include <vector>

int main() {
    std::ifstream input("input.txt");
    int n = 0;
    if (!(input >> n) || n < 0 || n > 19) {
        std::cerr << "BaselineOrdered: \"input.txt\" must hold n from 0 to 19\n";
        return 1;
    }
    input.close();

    std::vector<int> values(static_cast<size_t>(n));
    std::iota(values.begin(), values.end(), 1);
    std::ofstream output("output.txt", std::ios::binary | std::ios::trunc);
    int64_t count = 0;
    do {
        for (const int value : values) output << value << ' ';
        output << "\r\n";
        ++count;
    } while (std::next_permutation(values.begin(), values.end()));
    output << count << "\r\n";
    output.close();
    if (!output) {
        std::cerr << "BaselineOrdered: writing \"output.txt\" failed\n";
        return 1;
    }
    return 0;
}
