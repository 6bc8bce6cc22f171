// The reference for the start-up figure: a C++ program that starts and exits.
int main() { return 0; }
