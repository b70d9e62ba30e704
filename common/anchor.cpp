// Anchor of the common library until its first real piece lands.
namespace vesk_common_anchor {
int Anchor() { return 0; }
}  // namespace vesk_common_anchor
