# The warnings our own code builds without. Third-party headers (SDL2,
# GoogleTest, Google Benchmark) come in as system headers and stay quiet.
# The dev preset turns every warning into an error.
set(MORVANEL_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion)
