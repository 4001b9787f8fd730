// Linked with every object of one layer: it builds only when the layer needs nothing above it.
int main() { return 0; }
