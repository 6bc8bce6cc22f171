// The program entry on Linux. (The Linux host and the program's start-up are wired in here.)
int main() { return 0; }
