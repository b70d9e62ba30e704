// Composition root of the tray program.
int main() { return 0; }
