#include "main/app.hpp"

namespace velk::app {

int main(int, char**) { return 0; }

}  // namespace velk::app
