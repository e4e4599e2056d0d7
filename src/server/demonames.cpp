/*
 * Supplies the constant tables from which demo catering data can be made: dish names by group,
 * products with prices and quantities, nutrient values, branches, cities, name suffixes and
 * suppliers. Private arrays come first, and the two group tables then gather them by pointer and
 * length. Dishes, products and nutrients are tied together only by identical spelling, never by
 * position, so a product name has to be changed in every table that uses it. The data is read-only
 * and nothing here runs or allocates; a caller walks a table with its count. The include gives the
 * row types their definitions.
 */
#include "demonames.h"

namespace fsm::server::demonames {

// Expands to two initialisers, the array and its element count, so a row's length follows its list
// when names are added or removed. It needs a real array: given a pointer, sizeof would measure
// the pointer and the count would be wrong. N(arroz) becomes arroz, 14. The macro stays defined to
// the end, so N can't be used as an identifier below, and it comes after the include so that it
// can't rewrite the header.
#define N(a) a, int(sizeof(a) / sizeof(*(a)))

// The strings are literals with static lifetime, so a caller may keep the pointers and must not
// free them. The accented letters take more than one byte each in UTF-8, so a byte length is not a
// character count.
static const char *const arroz[] = {"ARROZ BRANCO", "ARROZ INTEGRAL", "ARROZ COM BRÓCOLIS", "ARROZ À GREGA", "ARROZ CARRETEIRO",
    "ARROZ DE FORNO", "ARROZ COM CENOURA", "ARROZ COM ALHO", "ARROZ PARBOILIZADO", "RISOTO DE FRANGO", "ARROZ COM LENTILHA",
    "ARROZ COLORIDO", "ARROZ COM MILHO", "ARROZ DE COUVE"};
// One ingredient list serves the whole group, whichever dish is picked. Each name is spelled
// exactly as in the product tables below, and the compiler can't notice a mismatch. With the first
// entry at its main quantity and the others at their side quantity, a portion costs 0.090 x 6.20 +
// 0.006 x 9.90 + 0.003 x 32.00 + 0.010 x 5.50 + 0.0015 x 2.50, about 0.77 reais.
static const char *const arrozI[] = {"ARROZ AGULHINHA TIPO 1", "ÓLEO DE SOJA", "ALHO", "CEBOLA", "SAL REFINADO"};
// Lentil and chickpea dishes belong here too, so they share the bean ingredient list although
// LENTILHA and GRÃO-DE-BICO exist as products of their own.
static const char *const feijao[] = {"FEIJÃO CARIOCA", "FEIJÃO PRETO", "FEIJÃO TROPEIRO", "FEIJOADA", "FEIJÃO BRANCO",
    "TUTU DE FEIJÃO", "BAIÃO DE DOIS", "LENTILHA REFOGADA", "GRÃO-DE-BICO REFOGADO", "FEIJÃO COM ABÓBORA", "FEIJÃO DE CORDA",
    "VIRADO À PAULISTA"};
// Six entries where the rice list has five: ingredient lists run from one to six names, so loops
// have to use the count held in the group row and not a fixed length.
static const char *const feijaoI[] = {"FEIJÃO CARIOCA TIPO 1", "ÓLEO DE SOJA", "ALHO", "CEBOLA", "SAL REFINADO", "LOURO EM FOLHA"};
// The dish name plays no part in the choice of ingredients; liver, rib and minced beef dishes all
// lead to the same list.
static const char *const bovinos[] = {"CARNE ASSADA", "BIFE ACEBOLADO", "CARNE DE PANELA", "PICADINHO DE CARNE", "ALMÔNDEGAS AO MOLHO",
    "ESTROGONOFE DE CARNE", "BIFE À PARMEGIANA", "CARNE MOÍDA REFOGADA", "ROSBIFE", "COSTELA ASSADA", "BIFE GRELHADO", "CARNE LOUCA",
    "ESCONDIDINHO DE CARNE", "RAGU DE CARNE", "LAGARTO AO MOLHO MADEIRA", "CUPIM ASSADO", "FÍGADO ACEBOLADO", "QUIBE ASSADO"};
// The first name is the costly one: 0.150 kg at 39.90 is about 5.99 reais per person, while the
// 0.006 l of oil costs about 0.06. Its position therefore matters if the first entry is treated as
// the main product.
static const char *const bovinosI[] = {"CARNE BOVINA - COXÃO MOLE", "ÓLEO DE SOJA", "CEBOLA", "ALHO", "TOMATE", "SAL REFINADO"};
static const char *const aves[] = {"FRANGO GRELHADO", "FRANGO ASSADO", "FRANGO XADREZ", "ESTROGONOFE DE FRANGO", "FRICASSÊ DE FRANGO",
    "COXA E SOBRECOXA ASSADA", "FILÉ DE FRANGO À MILANESA", "FRANGO AO CURRY", "FRANGO COM QUIABO", "PEITO DE PERU ASSADO",
    "FRANGO ENSOPADO", "FRANGO À PASSARINHO", "FRANGO AO MOLHO DE MOSTARDA", "GALINHADA"};
// The lemon comes from the fruit products and the oil from the groceries, so a list can't be
// resolved by searching a single product group.
static const char *const avesI[] = {"FILÉ DE PEITO DE FRANGO", "ÓLEO DE SOJA", "ALHO", "LIMÃO TAHITI", "CEBOLA", "SAL REFINADO"};
static const char *const peixes[] = {"FILÉ DE TILÁPIA GRELHADO", "PEIXE À DORÊ", "MOQUECA DE PEIXE", "BACALHOADA", "PEIXE ASSADO COM LEGUMES",
    "ISCAS DE PEIXE", "FILÉ DE MERLUZA AO MOLHO", "PEIXE AO MOLHO DE CAMARÃO", "SARDINHA ASSADA"};
// Uses olive oil where the meat lists use soy oil; at 0.003 l and 55.00 a litre it still adds only
// about 0.17 reais as a side ingredient.
static const char *const peixesI[] = {"FILÉ DE TILÁPIA CONGELADO", "LIMÃO TAHITI", "AZEITE DE OLIVA", "TOMATE", "CEBOLA", "SAL REFINADO"};
static const char *const suinos[] = {"LOMBO SUÍNO ASSADO", "BISTECA SUÍNA GRELHADA", "PERNIL ASSADO", "LINGUIÇA TOSCANA ASSADA",
    "COSTELINHA SUÍNA BARBECUE", "PERNIL DESFIADO", "LOMBO AO MOLHO DE LARANJA"};
// The orange is the same LARANJA PERA that is sold as fruit, but as a side ingredient it counts
// 0.050 kg and not the 0.180 kg of a whole portion.
static const char *const suinosI[] = {"LOMBO SUÍNO", "ALHO", "LARANJA PERA", "ÓLEO DE SOJA", "SAL REFINADO"};
// Potato, pasta, cassava and vegetable dishes are mixed here, yet they share one list headed by
// potato.
static const char *const guarnicoes[] = {"PURÊ DE BATATA", "FAROFA", "LEGUMES SALTEADOS", "POLENTA FRITA", "MANDIOCA COZIDA",
    "BATATA SAUTÉ", "CHUCHU REFOGADO", "ABOBRINHA REFOGADA", "MACARRÃO ALHO E ÓLEO", "CREME DE MILHO", "COUVE REFOGADA",
    "BATATA FRITA", "QUIBEBE", "REPOLHO REFOGADO", "ESPAGUETE AO SUGO", "CENOURA SAUTÉ", "VAGEM REFOGADA", "PURÊ DE MANDIOQUINHA",
    "BERINJELA REFOGADA", "BATATA DOCE ASSADA"};
// Mixes units: potato, butter, carrot and salt are in kg, milk in litres. Quantities can be
// multiplied by their own prices and the costs added up, but the quantities themselves can't be
// added.
static const char *const guarnicoesI[] = {"BATATA INGLESA", "MANTEIGA COM SAL", "LEITE INTEGRAL UHT", "CENOURA", "SAL REFINADO"};
static const char *const saladas[] = {"SALADA DE ALFACE", "SALADA DE TOMATE", "SALADA MISTA", "SALADA DE REPOLHO", "SALADA DE BETERRABA",
    "SALADA DE CENOURA RALADA", "VINAGRETE", "SALADA DE PEPINO", "SALADA DE AGRIÃO", "SALADA DE RÚCULA", "SALADA DE GRÃO-DE-BICO",
    "SALPICÃO", "TABULE", "SALADA DE MAIONESE", "SALADA DE CHICÓRIA", "SALADA DE ACELGA", "SALADA TROPICAL"};
// The vinegar and the oil are bought by the litre through a unit of their own, although their
// product group is counted in kg.
static const char *const saladasI[] = {"ALFACE CRESPA", "TOMATE", "PEPINO JAPONÊS", "VINAGRE DE ÁLCOOL", "AZEITE DE OLIVA", "SAL REFINADO"};
// The group is set by the table and not by the words of the name: ARROZ DOCE and SALADA DE FRUTAS
// are desserts here, not rice or salad.
static const char *const sobremesas[] = {"PUDIM DE LEITE", "GELATINA DE MORANGO", "MOUSSE DE MARACUJÁ", "DOCE DE LEITE", "ARROZ DOCE",
    "CANJICA", "PAVÊ DE CHOCOLATE", "BANANA CARAMELADA", "GOIABADA COM QUEIJO", "MANJAR DE COCO", "SAGU DE UVA", "DOCE DE ABÓBORA",
    "PAÇOCA", "CREME DE PAPAYA", "BRIGADEIRO DE COLHER", "SALADA DE FRUTAS"};
// Three units meet in this list: kg for condensed milk and sugar, litres for milk, pieces for
// eggs. The eggs' side quantity of 0.3 means three eggs for ten people, so piece counts can't be
// held as integers.
static const char *const sobremesasI[] = {"LEITE CONDENSADO", "AÇÚCAR CRISTAL", "LEITE INTEGRAL UHT", "OVOS BRANCOS"};
static const char *const sucos[] = {"SUCO DE LARANJA", "SUCO DE MARACUJÁ", "SUCO DE ACEROLA", "SUCO DE CAJU", "SUCO DE GOIABA",
    "SUCO DE UVA", "LIMONADA", "SUCO DE ABACAXI COM HORTELÃ", "REFRESCO DE MANGA", "SUCO DE MELANCIA", "SUCO DE TANGERINA"};
static const char *const sucosI[] = {"POLPA DE FRUTA CONGELADA", "AÇÚCAR CRISTAL", "ÁGUA MINERAL"};
static const char *const sopas[] = {"SOPA DE LEGUMES", "CANJA DE GALINHA", "CALDO VERDE", "SOPA DE FEIJÃO", "CREME DE ABÓBORA",
    "SOPA DE MANDIOQUINHA", "CREME DE ERVILHA", "SOPA DE CEBOLA", "CALDO DE MANDIOCA", "SOPA DE MACARRÃO"};
// Pasta is a side ingredient here at 0.015 kg, against 0.080 kg when it is the main product of a
// dish.
static const char *const sopasI[] = {"BATATA INGLESA", "CENOURA", "CEBOLA", "MACARRÃO PARAFUSO", "SAL REFINADO"};
static const char *const paes[] = {"PÃO FRANCÊS", "PÃO DE FORMA", "PÃO DE QUEIJO", "PÃO INTEGRAL", "PÃO DE MILHO", "TORRADA",
    "BISNAGUINHA", "PÃO DE LEITE", "PÃO SÍRIO"};
static const char *const paesI[] = {"PÃO FRANCÊS 50 G", "MARGARINA COM SAL"};
static const char *const bolos[] = {"BOLO DE FUBÁ", "BOLO DE LARANJA", "BOLO DE CHOCOLATE", "BOLO DE CENOURA", "BOLO DE BANANA",
    "BOLO DE COCO", "CUCA DE BANANA"};
// Flour as the main product is 0.040 kg per person; sugar, eggs, oil and baking powder follow with
// their side quantities.
static const char *const bolosI[] = {"FARINHA DE TRIGO", "AÇÚCAR CRISTAL", "OVOS BRANCOS", "ÓLEO DE SOJA", "FERMENTO QUÍMICO"};
static const char *const bebidas[] = {"CAFÉ COM LEITE", "CAFÉ PRETO", "CHÁ MATE", "ACHOCOLATADO", "CHÁ DE CAMOMILA", "LEITE QUENTE",
    "CHÁ DE ERVA-DOCE"};
// Teas and hot milk share this coffee list as well, even though the teas also exist as separate
// products.
static const char *const bebidasI[] = {"CAFÉ TORRADO E MOÍDO", "LEITE INTEGRAL UHT", "AÇÚCAR CRISTAL"};
// Dish names and product names are separate sets that partly overlap: BANANA PRATA is in both,
// while the dish MELÃO corresponds to the product MELÃO AMARELO. A dish name therefore can't be
// relied on as a product key.
static const char *const frutas[] = {"BANANA PRATA", "MAÇÃ FUJI", "MAMÃO FORMOSA", "MELANCIA", "LARANJA PERA", "ABACAXI", "MELÃO",
    "PERA", "UVA ITÁLIA", "MANGA PALMER", "GOIABA", "TANGERINA PONKAN"};
// A list of one is still an array, so N gives a count of 1 and the row needs no special case.
static const char *const frutasI[] = {"BANANA PRATA"};
static const char *const frios[] = {"QUEIJO MUSSARELA", "PRESUNTO COZIDO", "PEITO DE PERU DEFUMADO", "QUEIJO MINAS FRESCAL",
    "REQUEIJÃO CREMOSO", "MANTEIGA", "MARGARINA", "QUEIJO PRATO"};
// Named after the sliced product, not after the dish QUEIJO MUSSARELA above; the shorter name
// would match no product.
static const char *const friosI[] = {"QUEIJO MUSSARELA FATIADO"};
static const char *const laticinios[] = {"IOGURTE NATURAL", "IOGURTE DE MORANGO", "COALHADA", "LEITE FERMENTADO", "VITAMINA DE BANANA"};
static const char *const laticiniosI[] = {"IOGURTE NATURAL 170 G"};
// Holds egg and vegetable dishes but also beef and chicken ones such as CROQUETE DE CARNE and
// TORTA DE FRANGO, so membership of this group doesn't mean that a dish is meatless.
static const char *const opcoes[] = {"OMELETE DE LEGUMES", "OVOS MEXIDOS", "HAMBÚRGUER DE SOJA", "LASANHA DE BERINJELA",
    "QUIBE DE ABÓBORA", "TORTA DE LEGUMES", "BERINJELA À PARMEGIANA", "ESCONDIDINHO DE LEGUMES", "OVO COZIDO",
    "PANQUECA DE ESPINAFRE", "NHOQUE AO SUGO", "LASANHA À BOLONHESA", "MACARRONADA", "TORTA DE FRANGO", "EMPADÃO DE FRANGO",
    "SOUFFLÉ DE LEGUMES", "CROQUETE DE CARNE", "PIZZA DE MUSSARELA"};
static const char *const opcoesI[] = {"OVOS BRANCOS", "ABOBRINHA ITALIANA", "CEBOLA", "ÓLEO DE SOJA", "SAL REFINADO"};

// Fields are filled by position: code, title, the dish names with their count, then the
// ingredients with theirs. Both lists have the same element type, so swapping the two N calls in a
// row would compile and turn ingredients into dishes. The codes are unique and padded to two
// digits, so sorting them as text keeps numeric order, with 09 before 10.
const DishGroup kDishGroups[] = {
    {"01", "ARROZES", N(arroz), N(arrozI)},
    {"02", "FEIJÕES E LEGUMINOSAS", N(feijao), N(feijaoI)},
    {"03", "CARNES BOVINAS", N(bovinos), N(bovinosI)},
    {"04", "AVES", N(aves), N(avesI)},
    {"05", "PEIXES", N(peixes), N(peixesI)},
    {"06", "CARNES SUÍNAS", N(suinos), N(suinosI)},
    {"07", "GUARNIÇÕES", N(guarnicoes), N(guarnicoesI)},
    {"08", "SALADAS", N(saladas), N(saladasI)},
    {"09", "SOBREMESAS", N(sobremesas), N(sobremesasI)},
    {"10", "SUCOS E REFRESCOS", N(sucos), N(sucosI)},
    {"11", "SOPAS E CALDOS", N(sopas), N(sopasI)},
    {"12", "PÃES", N(paes), N(paesI)},
    {"13", "BOLOS", N(bolos), N(bolosI)},
    {"14", "BEBIDAS QUENTES", N(bebidas), N(bebidasI)},
    {"15", "FRUTAS", N(frutas), N(frutasI)},
    {"16", "FRIOS", N(frios), N(friosI)},
    {"17", "LATICÍNIOS", N(laticinios), N(laticiniosI)},
    {"18", "OPÇÕES E VEGETARIANOS", N(opcoes), N(opcoesI)},
};
// Worked out here, where the complete array type is known; code that sees only a declaration
// without a bound can't apply sizeof. It gives 18 and follows the table by itself.
const int kDishGroupCount = int(sizeof kDishGroups / sizeof *kDishGroups);

// Products with a plausible price in reais per unit of purchase and the gross quantity per
// person in that unit: as the main product of a dish and as one ingredient among others.
// A null unit is the group's unit.
#define P(name, price, main, side) {name, price, main, side, nullptr}
// The unit is the second argument but the last field, so PU("LEITE CONDENSADO", "KG", 18.00,
// 0.040, 0.030) becomes {"LEITE CONDENSADO", 18.00, 0.040, 0.030, "KG"}. Use it when a product is
// not bought in its group's unit; with P the same price would be read per group unit. In all the
// tables the main quantity is at least as large as the side quantity.
#define PU(name, unit, price, main, side) {name, price, main, side, unit}
// Quantities are for dry goods in kg: 0.090 of rice is 90 g before cooking.
static const ProductDef pGraos[] = {
    P("ARROZ AGULHINHA TIPO 1", 6.20, 0.090, 0.060), P("ARROZ INTEGRAL", 8.50, 0.090, 0.060),
    P("ARROZ PARBOILIZADO", 6.80, 0.090, 0.060), P("FEIJÃO CARIOCA TIPO 1", 8.90, 0.050, 0.030),
    P("FEIJÃO PRETO TIPO 1", 9.50, 0.050, 0.030), P("FEIJÃO BRANCO", 14.00, 0.050, 0.030),
    P("LENTILHA", 16.00, 0.050, 0.030), P("GRÃO-DE-BICO", 18.00, 0.050, 0.030),
    P("MILHO PARA CANJICA", 7.50, 0.040, 0.030), P("FUBÁ MIMOSO", 5.00, 0.050, 0.020),
    P("FARINHA DE MANDIOCA", 8.00, 0.030, 0.010), P("FARINHA DE TRIGO", 5.50, 0.040, 0.020),
    P("AVEIA EM FLOCOS", 14.00, 0.030, 0.010), P("MACARRÃO PARAFUSO", 9.00, 0.080, 0.015),
    P("MACARRÃO ESPAGUETE", 9.00, 0.080, 0.020), P("SAGU", 16.00, 0.020, 0.020)};
// Cuts with more bone have larger gross quantities, so the price per kg alone doesn't rank the
// cost: rib takes 0.200 x 24.90, about 4.98 reais, against 0.150 x 39.90, about 5.99, for COXÃO
// MOLE.
static const ProductDef pCarnes[] = {
    P("CARNE BOVINA - COXÃO MOLE", 39.90, 0.150, 0.030), P("CARNE BOVINA - ACÉM", 32.90, 0.150, 0.030),
    P("CARNE BOVINA - PATINHO", 38.90, 0.150, 0.030), P("CARNE MOÍDA", 29.90, 0.120, 0.030),
    P("COSTELA BOVINA", 24.90, 0.200, 0.030), P("CUPIM", 36.90, 0.160, 0.030), P("LAGARTO", 39.90, 0.150, 0.030),
    P("FÍGADO BOVINO", 19.90, 0.140, 0.030), P("LOMBO SUÍNO", 27.90, 0.150, 0.030), P("PERNIL SUÍNO", 22.90, 0.150, 0.030),
    P("BISTECA SUÍNA", 21.90, 0.160, 0.030), P("LINGUIÇA TOSCANA", 24.90, 0.120, 0.020),
    P("COSTELINHA SUÍNA", 28.90, 0.180, 0.030), P("CHARQUE", 49.90, 0.100, 0.020), P("BACON", 39.90, 0.030, 0.010)};
// The whole bird needs 0.200 kg per person against 0.150 kg of fillet, yet costs less: 2.50 reais
// against about 3.29.
static const ProductDef pAves[] = {
    P("FILÉ DE PEITO DE FRANGO", 21.90, 0.150, 0.030), P("COXA E SOBRECOXA DE FRANGO", 13.90, 0.180, 0.030),
    P("FRANGO INTEIRO CONGELADO", 12.50, 0.200, 0.030), P("PEITO DE PERU", 29.90, 0.120, 0.020),
    P("MIÚDOS DE FRANGO", 11.90, 0.120, 0.020)};
// Shrimp has the same quantity in both roles, 0.030 kg, which at 79.90 is about 2.40 reais per
// person.
static const ProductDef pPeixes[] = {
    P("FILÉ DE TILÁPIA CONGELADO", 36.90, 0.150, 0.030), P("FILÉ DE MERLUZA CONGELADO", 29.90, 0.150, 0.030),
    P("BACALHAU SAITHE", 59.90, 0.120, 0.030), P("SARDINHA FRESCA", 16.90, 0.160, 0.030),
    P("CAMARÃO LIMPO CONGELADO", 79.90, 0.030, 0.030)};
// Garlic and fresh herbs are only a few grams per person, so quantities need at least three
// decimals: 0.003 kg of CHEIRO-VERDE would become zero at two.
static const ProductDef pHort[] = {
    P("ALFACE CRESPA", 9.00, 0.040, 0.030), P("ALFACE AMERICANA", 11.00, 0.040, 0.030), P("TOMATE", 7.90, 0.060, 0.020),
    P("CEBOLA", 5.50, 0.030, 0.010), P("ALHO", 32.00, 0.005, 0.003), P("CENOURA", 5.90, 0.050, 0.015),
    P("BETERRABA", 5.50, 0.060, 0.020), P("BATATA INGLESA", 5.90, 0.120, 0.040), P("BATATA DOCE", 5.50, 0.120, 0.040),
    P("MANDIOCA", 6.50, 0.120, 0.040), P("MANDIOQUINHA", 14.90, 0.100, 0.030), P("ABÓBORA CABOTIÁ", 4.90, 0.100, 0.040),
    P("ABOBRINHA ITALIANA", 6.50, 0.080, 0.040), P("CHUCHU", 4.50, 0.080, 0.030), P("BERINJELA", 6.90, 0.080, 0.030),
    P("PEPINO JAPONÊS", 6.90, 0.050, 0.020), P("PIMENTÃO VERDE", 8.90, 0.020, 0.010), P("REPOLHO VERDE", 3.90, 0.060, 0.020),
    P("COUVE MANTEIGA", 14.00, 0.040, 0.015), P("BRÓCOLIS", 16.00, 0.060, 0.020), P("VAGEM", 12.00, 0.070, 0.020),
    P("QUIABO", 12.00, 0.070, 0.040), P("AGRIÃO", 18.00, 0.030, 0.010), P("RÚCULA", 22.00, 0.030, 0.010),
    P("CHICÓRIA", 12.00, 0.030, 0.010), P("ACELGA", 6.00, 0.040, 0.015), P("ESPINAFRE", 18.00, 0.050, 0.015),
    P("CHEIRO-VERDE", 20.00, 0.003, 0.003), P("HORTELÃ", 30.00, 0.002, 0.002),
    P("MILHO VERDE EM CONSERVA", 14.00, 0.050, 0.020), P("ERVILHA EM CONSERVA", 15.00, 0.050, 0.020)};
// The main quantity is a portion of fruit and the side quantity is what goes into another dish.
// For LIMÃO TAHITI the two differ sixfold, 0.030 against 0.005 kg.
static const ProductDef pFrutas[] = {
    P("BANANA PRATA", 6.90, 0.120, 0.050), P("MAÇÃ FUJI", 11.90, 0.150, 0.050), P("MAMÃO FORMOSA", 6.90, 0.150, 0.050),
    P("MELANCIA", 3.50, 0.200, 0.080), P("LARANJA PERA", 4.50, 0.180, 0.050), P("ABACAXI PÉROLA", 6.00, 0.150, 0.050),
    P("MELÃO AMARELO", 6.50, 0.150, 0.050), P("PERA WILLIAMS", 13.90, 0.150, 0.050), P("UVA ITÁLIA", 14.90, 0.100, 0.040),
    P("MANGA PALMER", 7.90, 0.150, 0.050), P("GOIABA VERMELHA", 8.90, 0.120, 0.050),
    P("TANGERINA PONKAN", 6.90, 0.150, 0.050), P("LIMÃO TAHITI", 4.90, 0.030, 0.005), P("MARACUJÁ AZEDO", 11.90, 0.060, 0.030),
    P("COCO RALADO", 39.90, 0.015, 0.010), P("POLPA DE FRUTA CONGELADA", 16.90, 0.050, 0.040)};
// The group's unit is the litre and only the milk uses it; the other products name KG or UN. A new
// dairy product sold by weight needs PU, or its price would be taken per litre.
static const ProductDef pLat[] = {
    P("LEITE INTEGRAL UHT", 5.49, 0.180, 0.050), PU("LEITE CONDENSADO", "KG", 18.00, 0.040, 0.030),
    PU("CREME DE LEITE", "KG", 22.00, 0.030, 0.020), PU("MANTEIGA COM SAL", "KG", 54.90, 0.010, 0.005),
    PU("MARGARINA COM SAL", "KG", 16.90, 0.010, 0.008), PU("QUEIJO MUSSARELA FATIADO", "KG", 44.90, 0.025, 0.020),
    PU("QUEIJO MINAS FRESCAL", "KG", 39.90, 0.030, 0.020), PU("QUEIJO PARMESÃO RALADO", "KG", 89.90, 0.005, 0.005),
    PU("REQUEIJÃO CREMOSO", "KG", 39.90, 0.020, 0.010), PU("IOGURTE NATURAL 170 G", "UN", 2.79, 1, 1),
    PU("PRESUNTO COZIDO FATIADO", "KG", 34.90, 0.020, 0.015), PU("OVOS BRANCOS", "UN", 0.75, 2, 0.3)};
// Oil, olive oil and vinegar override the group's KG with L. Spices need four decimals: bay leaf
// is 0.0003 kg, or 0.3 g, which at 120.00 is about 0.04 reais but would vanish if quantities were
// rounded to three.
static const ProductDef pMerc[] = {
    PU("ÓLEO DE SOJA", "L", 9.90, 0.008, 0.006), PU("AZEITE DE OLIVA", "L", 55.00, 0.005, 0.003),
    P("SAL REFINADO", 2.50, 0.002, 0.0015), P("AÇÚCAR CRISTAL", 4.90, 0.020, 0.012), P("AÇÚCAR REFINADO", 5.50, 0.020, 0.012),
    PU("VINAGRE DE ÁLCOOL", "L", 3.90, 0.005, 0.004), P("EXTRATO DE TOMATE", 16.00, 0.010, 0.005),
    P("MOLHO DE TOMATE", 12.00, 0.030, 0.020), P("MAIONESE", 22.00, 0.020, 0.010), P("MOSTARDA", 20.00, 0.010, 0.005),
    P("CATCHUP", 18.00, 0.010, 0.005), P("LOURO EM FOLHA", 120.00, 0.0003, 0.0003), P("ORÉGANO", 90.00, 0.0005, 0.0005),
    P("COLORAU", 30.00, 0.001, 0.001), P("CURRY EM PÓ", 150.00, 0.001, 0.001), P("PIMENTA-DO-REINO", 120.00, 0.0005, 0.0005),
    P("CALDO DE GALINHA", 40.00, 0.003, 0.003), P("FERMENTO QUÍMICO", 45.00, 0.002, 0.002),
    P("GELATINA EM PÓ", 40.00, 0.020, 0.010), P("CHOCOLATE EM PÓ", 60.00, 0.010, 0.008),
    P("ACHOCOLATADO EM PÓ", 25.00, 0.020, 0.015), P("CAFÉ TORRADO E MOÍDO", 55.00, 0.010, 0.008),
    P("CHÁ MATE", 50.00, 0.003, 0.003), P("CHÁ DE CAMOMILA", 120.00, 0.002, 0.002), P("GOIABADA", 16.00, 0.040, 0.020),
    P("DOCE DE LEITE", 28.00, 0.040, 0.020), P("AMENDOIM TORRADO", 24.00, 0.030, 0.015),
    P("PROTEÍNA DE SOJA", 22.00, 0.040, 0.020), P("AMIDO DE MILHO", 14.00, 0.010, 0.005)};
// The group counts in pieces, so the rolls use P and whole numbers, while bread sold by weight
// names KG. The two come close: two BISNAGUINHA cost 0.90 reais, as does 0.050 kg of PÃO DE FORMA.
static const ProductDef pPan[] = {
    P("PÃO FRANCÊS 50 G", 0.85, 1, 1), PU("PÃO DE FORMA", "KG", 18.00, 0.050, 0.050),
    PU("PÃO INTEGRAL", "KG", 19.90, 0.050, 0.050), PU("PÃO DE QUEIJO CONGELADO", "KG", 29.90, 0.060, 0.040),
    P("BISNAGUINHA", 0.45, 2, 1), PU("TORRADA", "KG", 32.00, 0.030, 0.020), PU("MASSA DE LASANHA", "KG", 22.00, 0.060, 0.040),
    PU("MASSA DE PIZZA", "KG", 18.00, 0.080, 0.040)};
// Quantities are litres as bought, so a concentrate needs 0.030 or 0.040 where ready-to-drink
// water needs 0.200.
static const ProductDef pBeb[] = {
    P("ÁGUA MINERAL", 2.00, 0.200, 0.150), P("SUCO CONCENTRADO DE CAJU", 12.00, 0.030, 0.030),
    P("SUCO CONCENTRADO DE UVA", 18.00, 0.040, 0.030), P("REFRIGERANTE", 6.50, 0.250, 0.100)};
// Supplies that are not food: no dish group lists them as an ingredient and they have no nutrient
// row. Quantities are fractions of a piece per person, so 0.100 of a glove is one for every ten
// people and 0.010 of a bag one for every hundred.
static const ProductDef pLimp[] = {
    P("DETERGENTE NEUTRO", 2.90, 0.010, 0.005), P("SABÃO EM PÓ", 14.90, 0.005, 0.005), P("ÁLCOOL 70%", 9.90, 0.005, 0.005),
    P("PAPEL TOALHA", 8.90, 0.010, 0.005), P("SACO PARA LIXO 100 L", 0.60, 0.010, 0.010),
    P("LUVA DESCARTÁVEL", 0.25, 0.100, 0.050), P("TOUCA DESCARTÁVEL", 0.12, 0.100, 0.050)};
#undef P
#undef PU

// The unit in each row is what a product with a null unit falls back to, so changing it alters the
// meaning of every P entry in that list while PU entries stay as they are. For instance ARROZ
// INTEGRAL resolves to KG, and in 03.01 milk resolves to L but butter to its own KG.
const ProductGroup kProductGroups[] = {
    {"01.01", "KG", N(pGraos)},  {"01.02", "KG", N(pCarnes)}, {"01.03", "KG", N(pAves)},  {"01.04", "KG", N(pPeixes)},
    {"02.01", "KG", N(pHort)},   {"02.02", "KG", N(pFrutas)}, {"03.01", "L", N(pLat)},    {"04.01", "KG", N(pMerc)},
    {"04.02", "UN", N(pPan)},    {"05.01", "L", N(pBeb)},     {"06.01", "UN", N(pLimp)},
};
// Counts groups, 11 of them, not products; each row holds the number of its own products.
const int kProductGroupCount = int(sizeof kProductGroups / sizeof *kProductGroups);


// Energy, protein, carbohydrate, total fat, saturated fat, fibre, sodium.
const NutrientDef kNutrients[] = {
    {"ARROZ AGULHINHA TIPO 1", 358, 7.2, 78.8, 0.3, 0.1, 1.6, 1},
    {"ARROZ INTEGRAL", 360, 7.3, 77.5, 1.9, 0.3, 4.8, 2},
    {"ARROZ PARBOILIZADO", 364, 7.2, 80.0, 0.6, 0.2, 1.0, 2},
    {"FEIJÃO CARIOCA TIPO 1", 329, 20.0, 61.2, 1.3, 0.2, 18.4, 2},
    {"FEIJÃO PRETO TIPO 1", 324, 21.3, 58.8, 1.2, 0.2, 21.8, 1},
    {"FEIJÃO BRANCO", 333, 23.4, 60.3, 0.8, 0.1, 15.2, 16},
    {"LENTILHA", 339, 23.2, 62.0, 0.8, 0.1, 16.9, 2},
    {"GRÃO-DE-BICO", 355, 21.2, 57.9, 5.4, 0.6, 12.4, 5},
    {"MILHO PARA CANJICA", 358, 7.2, 78.1, 1.0, 0.2, 5.5, 1},
    {"FUBÁ MIMOSO", 353, 7.2, 78.9, 1.9, 0.3, 4.7, 1},
    {"FARINHA DE MANDIOCA", 361, 1.6, 87.9, 0.3, 0.1, 6.4, 1},
    {"FARINHA DE TRIGO", 360, 9.8, 75.1, 1.4, 0.3, 2.3, 1},
    {"AVEIA EM FLOCOS", 394, 13.9, 66.6, 8.5, 1.5, 9.1, 5},
    {"MACARRÃO PARAFUSO", 371, 10.0, 77.9, 1.3, 0.3, 2.9, 7},
    {"MACARRÃO ESPAGUETE", 371, 10.0, 77.9, 1.3, 0.3, 2.9, 7},
    {"SAGU", 356, 0.2, 88.0, 0.0, 0.0, 0.9, 8},
    {"CARNE BOVINA - COXÃO MOLE", 169, 21.2, 0, 8.7, 3.7, 0, 61},
    {"CARNE BOVINA - ACÉM", 137, 20.8, 0, 5.4, 2.3, 0, 56},
    {"CARNE BOVINA - PATINHO", 133, 21.7, 0, 4.5, 1.9, 0, 49},
    {"CARNE MOÍDA", 212, 19.4, 0, 14.4, 6.0, 0, 65},
    {"COSTELA BOVINA", 358, 16.7, 0, 31.8, 13.5, 0, 70},
    {"CUPIM", 221, 19.5, 0, 15.3, 6.6, 0, 58},
    {"LAGARTO", 135, 20.5, 0, 5.2, 2.2, 0, 54},
    {"FÍGADO BOVINO", 141, 20.7, 1.1, 5.4, 2.0, 0, 73},
    {"LOMBO SUÍNO", 176, 22.6, 0, 8.8, 3.1, 0, 53},
    {"PERNIL SUÍNO", 186, 20.1, 0, 11.1, 3.9, 0, 102},
    {"BISTECA SUÍNA", 204, 19.8, 0, 13.2, 4.6, 0, 60},
    {"LINGUIÇA TOSCANA", 296, 15.9, 1.5, 25.0, 9.0, 0, 1176},
    {"COSTELINHA SUÍNA", 256, 18.0, 0, 19.8, 7.1, 0, 80},
    {"CHARQUE", 249, 22.7, 0, 16.8, 7.0, 0, 5875},
    {"BACON", 541, 12.0, 1.4, 53.0, 18.0, 0, 1700},
    {"FILÉ DE PEITO DE FRANGO", 119, 21.5, 0, 3.0, 1.0, 0, 56},
    {"COXA E SOBRECOXA DE FRANGO", 162, 17.1, 0, 9.8, 2.9, 0, 98},
    {"FRANGO INTEIRO CONGELADO", 226, 16.4, 0, 17.3, 5.0, 0, 63},
    {"PEITO DE PERU", 113, 22.5, 0, 1.7, 0.5, 0, 61},
    {"MIÚDOS DE FRANGO", 131, 17.6, 0.6, 6.2, 1.8, 0, 80},
    {"FILÉ DE TILÁPIA CONGELADO", 96, 20.1, 0, 1.7, 0.6, 0, 52},
    {"FILÉ DE MERLUZA CONGELADO", 89, 16.6, 0, 2.0, 0.4, 0, 80},
    {"BACALHAU SAITHE", 110, 24.0, 0, 1.0, 0.2, 0, 1200},
    {"SARDINHA FRESCA", 114, 21.1, 0, 2.7, 0.9, 0, 60},
    {"CAMARÃO LIMPO CONGELADO", 90, 19.0, 0, 0.5, 0.1, 0, 201},
    {"ALFACE CRESPA", 11, 1.3, 1.7, 0.2, 0.0, 1.8, 3},
    {"ALFACE AMERICANA", 9, 0.6, 1.7, 0.1, 0.0, 1.0, 7},
    {"TOMATE", 15, 1.1, 3.1, 0.2, 0.0, 1.2, 1},
    {"CEBOLA", 39, 1.7, 8.9, 0.1, 0.0, 2.2, 1},
    {"ALHO", 113, 7.0, 23.9, 0.2, 0.0, 4.3, 5},
    {"CENOURA", 34, 1.3, 7.7, 0.2, 0.0, 3.2, 3},
    {"BETERRABA", 49, 1.9, 11.1, 0.1, 0.0, 3.4, 10},
    {"BATATA INGLESA", 64, 1.8, 14.7, 0.0, 0.0, 1.2, 0},
    {"BATATA DOCE", 118, 1.3, 28.2, 0.1, 0.0, 2.6, 9},
    {"MANDIOCA", 151, 1.1, 36.2, 0.3, 0.1, 1.9, 2},
    {"MANDIOQUINHA", 80, 1.0, 18.9, 0.2, 0.0, 2.1, 1},
    {"ABÓBORA CABOTIÁ", 39, 1.7, 8.4, 0.5, 0.1, 2.2, 0},
    {"ABOBRINHA ITALIANA", 19, 1.1, 4.3, 0.1, 0.0, 1.4, 0},
    {"CHUCHU", 17, 0.7, 4.1, 0.1, 0.0, 1.3, 0},
    {"BERINJELA", 20, 1.2, 4.4, 0.1, 0.0, 2.9, 0},
    {"PEPINO JAPONÊS", 10, 0.9, 2.0, 0.0, 0.0, 1.1, 0},
    {"PIMENTÃO VERDE", 21, 1.1, 4.9, 0.2, 0.0, 2.6, 0},
    {"REPOLHO VERDE", 17, 0.9, 3.9, 0.1, 0.0, 1.9, 4},
    {"COUVE MANTEIGA", 27, 2.9, 4.3, 0.5, 0.1, 3.1, 6},
    {"BRÓCOLIS", 25, 3.6, 4.0, 0.3, 0.0, 2.9, 3},
    {"VAGEM", 25, 1.8, 5.4, 0.2, 0.0, 2.4, 1},
    {"QUIABO", 30, 1.9, 6.4, 0.3, 0.1, 4.6, 1},
    {"AGRIÃO", 17, 2.7, 2.3, 0.2, 0.0, 2.1, 7},
    {"RÚCULA", 13, 1.8, 2.2, 0.1, 0.0, 1.7, 9},
    {"CHICÓRIA", 14, 1.1, 2.9, 0.1, 0.0, 2.2, 6},
    {"ACELGA", 21, 1.4, 4.6, 0.1, 0.0, 1.1, 1},
    {"ESPINAFRE", 16, 2.0, 2.6, 0.2, 0.0, 2.1, 17},
    {"CHEIRO-VERDE", 33, 3.0, 5.7, 0.6, 0.1, 3.0, 20},
    {"MILHO VERDE EM CONSERVA", 98, 3.2, 17.1, 2.4, 0.4, 4.6, 260},
    {"ERVILHA EM CONSERVA", 74, 4.6, 13.4, 0.4, 0.1, 5.1, 372},
    {"BANANA PRATA", 98, 1.3, 26.0, 0.1, 0.0, 2.0, 0},
    {"MAÇÃ FUJI", 56, 0.3, 15.2, 0.0, 0.0, 1.3, 0},
    {"MAMÃO FORMOSA", 45, 0.8, 11.6, 0.1, 0.0, 1.8, 3},
    {"MELANCIA", 33, 0.9, 8.1, 0.0, 0.0, 0.1, 0},
    {"LARANJA PERA", 37, 1.0, 8.9, 0.1, 0.0, 0.8, 0},
    {"ABACAXI PÉROLA", 48, 0.9, 12.3, 0.1, 0.0, 1.0, 0},
    {"MELÃO AMARELO", 29, 0.7, 7.5, 0.0, 0.0, 0.3, 11},
    {"PERA WILLIAMS", 53, 0.6, 14.0, 0.1, 0.0, 3.0, 1},
    {"UVA ITÁLIA", 53, 0.7, 13.6, 0.2, 0.1, 0.9, 8},
    {"MANGA PALMER", 72, 0.4, 19.4, 0.2, 0.1, 1.6, 2},
    {"GOIABA VERMELHA", 54, 1.1, 13.0, 0.4, 0.1, 6.2, 0},
    {"TANGERINA PONKAN", 38, 0.8, 9.6, 0.1, 0.0, 0.9, 1},
    {"LIMÃO TAHITI", 32, 0.9, 11.1, 0.1, 0.0, 1.2, 1},
    {"MARACUJÁ AZEDO", 68, 2.0, 12.3, 2.1, 0.2, 1.1, 2},
    {"POLPA DE FRUTA CONGELADA", 40, 0.6, 9.5, 0.2, 0.0, 1.2, 3},
    {"LEITE INTEGRAL UHT", 60, 3.1, 4.6, 3.2, 2.0, 0, 50},
    {"LEITE CONDENSADO", 313, 7.7, 57.0, 6.7, 4.2, 0, 94},
    {"CREME DE LEITE", 221, 1.5, 4.5, 22.5, 14.0, 0, 52},
    {"MANTEIGA COM SAL", 726, 0.4, 0.1, 82.4, 48.0, 0, 579},
    {"MARGARINA COM SAL", 596, 0, 0, 67.4, 14.9, 0, 894},
    {"QUEIJO MUSSARELA FATIADO", 330, 22.6, 3.0, 25.2, 14.3, 0, 581},
    {"QUEIJO MINAS FRESCAL", 264, 17.4, 3.2, 20.2, 11.3, 0, 31},
    {"QUEIJO PARMESÃO RALADO", 453, 35.6, 1.7, 33.5, 20.0, 0, 1844},
    {"REQUEIJÃO CREMOSO", 257, 9.6, 2.4, 23.4, 14.0, 0, 558},
    {"IOGURTE NATURAL 170 G", 87, 7.0, 3.2, 5.1, 3.2, 0, 88},
    {"PRESUNTO COZIDO FATIADO", 94, 14.3, 2.1, 2.7, 0.9, 0, 1021},
    {"OVOS BRANCOS", 72, 6.5, 0.8, 4.5, 1.3, 0, 84},
    {"ÓLEO DE SOJA", 813, 0, 0, 92.0, 14.3, 0, 0},
    {"AZEITE DE OLIVA", 813, 0, 0, 92.0, 13.5, 0, 0},
    {"SAL REFINADO", 0, 0, 0, 0, 0, 0, 39263},
    {"AÇÚCAR CRISTAL", 387, 0.3, 99.6, 0, 0, 0, 0},
    {"AÇÚCAR REFINADO", 387, 0.3, 99.5, 0, 0, 0, 12},
    {"VINAGRE DE ÁLCOOL", 18, 0, 0.6, 0, 0, 0, 1},
    {"EXTRATO DE TOMATE", 61, 2.4, 15.0, 0.2, 0.0, 2.8, 498},
    {"MOLHO DE TOMATE", 38, 1.4, 7.7, 0.9, 0.1, 1.1, 418},
    {"MAIONESE", 302, 0.6, 7.9, 30.5, 4.0, 0, 787},
    {"MOSTARDA", 90, 4.0, 7.4, 5.0, 0.3, 3.3, 1104},
    {"CATCHUP", 101, 1.0, 25.0, 0.1, 0.0, 0.3, 907},
    {"LOURO EM FOLHA", 313, 7.6, 75.0, 8.4, 2.3, 26.3, 23},
    {"ORÉGANO", 265, 9.0, 68.9, 4.3, 1.6, 42.5, 25},
    {"PIMENTA-DO-REINO", 251, 10.4, 64.0, 3.3, 1.4, 25.3, 20},
    {"CALDO DE GALINHA", 255, 11.0, 28.0, 12.0, 5.0, 0, 23000},
    {"FERMENTO QUÍMICO", 90, 0, 44.0, 0, 0, 0, 10000},
    {"GELATINA EM PÓ", 380, 8.0, 90.0, 0, 0, 0, 400},
    {"CHOCOLATE EM PÓ", 375, 6.0, 78.0, 4.0, 2.5, 6.0, 25},
    {"ACHOCOLATADO EM PÓ", 401, 4.2, 91.2, 2.2, 1.2, 3.9, 70},
    {"CAFÉ TORRADO E MOÍDO", 20, 1.5, 3.0, 0.2, 0.1, 0, 10},
    {"CHÁ MATE", 10, 0.5, 1.5, 0, 0, 0, 5},
    {"CHÁ DE CAMOMILA", 5, 0, 1.0, 0, 0, 0, 5},
    {"GOIABADA", 269, 0.4, 74.5, 0.0, 0.0, 3.7, 4},
    {"DOCE DE LEITE", 306, 5.5, 59.5, 6.0, 3.7, 0, 124},
    {"AMENDOIM TORRADO", 606, 22.5, 18.7, 54.0, 7.5, 7.8, 376},
    {"PROTEÍNA DE SOJA", 334, 48.0, 29.0, 1.0, 0.1, 17.0, 20},
    {"AMIDO DE MILHO", 361, 0.6, 87.1, 0, 0, 0.7, 8},
    {"PÃO FRANCÊS 50 G", 150, 4.0, 29.3, 1.6, 0.5, 1.2, 324},
    {"PÃO DE FORMA", 253, 12.0, 44.1, 2.7, 0.8, 2.3, 506},
    {"PÃO INTEGRAL", 253, 9.4, 49.9, 3.7, 0.8, 6.9, 506},
    {"PÃO DE QUEIJO CONGELADO", 295, 5.1, 38.5, 14.0, 5.2, 0.6, 591},
    {"BISNAGUINHA", 62, 1.8, 11.0, 1.2, 0.3, 0.4, 100},
    {"TORRADA", 377, 10.5, 74.6, 3.3, 0.9, 3.4, 823},
    {"MASSA DE LASANHA", 220, 7.0, 45.0, 1.0, 0.3, 1.8, 300},
    {"MASSA DE PIZZA", 270, 8.0, 52.0, 3.0, 0.8, 2.0, 550},
    {"ÁGUA MINERAL", 0, 0, 0, 0, 0, 0, 2},
    {"SUCO CONCENTRADO DE CAJU", 45, 0.4, 10.7, 0.1, 0.0, 0.2, 40},
    {"SUCO CONCENTRADO DE UVA", 58, 0, 14.7, 0, 0, 0.2, 10},
    {"REFRIGERANTE", 42, 0, 10.6, 0, 0, 0, 9},
};
// Gives 137 rows. The nutrient names match product names exactly, but not every product has a row:
// the cleaning supplies have none, nor do HORTELÃ or COLORAU. A lookup by name therefore has to
// allow for no result, and an index into the product tables can't be used here.
const int kNutrientCount = int(sizeof kNutrients / sizeof *kNutrients);

// The only exported table without a count of its own. It holds six names, as many as the branch
// codes 0001 to 0006 that the header fixes, so adding or removing one affects those codes as well
// as any loop over the table.
const char *const kBranchNames[] = {"COZINHA CENTRAL SÃO PAULO", "HOSPITAL SANTA CLARA", "METALÚRGICA ABC - REFEITÓRIO",
    "ESCOLA MUNICIPAL VILA NOVA", "CONSTRUTORA HORIZONTE - OBRA", "FRIGORÍFICO SUL - CHAPECÓ"};

// City names only, with no state, so code that needs the state has to get it elsewhere.
const char *const kCities[] = {"SÃO PAULO", "CAMPINAS", "SANTOS", "RIBEIRÃO PRETO", "SOROCABA", "CURITIBA", "LONDRINA",
    "JOINVILLE", "FLORIANÓPOLIS", "PORTO ALEGRE", "CAXIAS DO SUL", "BELO HORIZONTE", "UBERLÂNDIA", "CONTAGEM", "RIO DE JANEIRO",
    "NITERÓI", "VITÓRIA", "SALVADOR", "FEIRA DE SANTANA", "RECIFE", "FORTALEZA", "NATAL", "JOÃO PESSOA", "MACEIÓ", "GOIÂNIA",
    "BRASÍLIA", "CAMPO GRANDE", "CUIABÁ", "MANAUS", "BELÉM"};
// Gives 30; taking an index modulo this count keeps it inside the table when more places than
// cities are needed.
const int kCityCount = int(sizeof kCities / sizeof *kCities);

// Suffixes to append straight to a dish name: the worded ones bring their own leading space, so
// ARROZ BRANCO and " DA CASA" join as ARROZ BRANCO DA CASA. A new suffix without that space would
// run into the name.
const char *const kDishVariants[] = {"", " DA CASA", " ESPECIAL", " LIGHT", " CASEIRO", " TRADICIONAL", " TEMPERADO",
    " COM ERVAS", " RÚSTICO", " GRATINADO", " AO FORNO", " DO CHEF", " SIMPLES", " REGIONAL", " MINEIRO", " BAIANO"};
// With 16 suffixes the 14 rice names can give up to 14 x 16 = 224 combinations, which is how a
// short list can fill a much larger set.
const int kDishVariantCount = int(sizeof kDishVariants / sizeof *kDishVariants);

// Plain names with no code or tax number; their position in the table is the only other thing that
// identifies them here.
const char *const kSuppliers[] = {"CEAGESP HORTIFRUTI LTDA", "DISTRIBUIDORA BOM PREÇO", "ATACADO CENTRAL ALIMENTOS",
    "FRIGORÍFICO BOI NOBRE", "LATICÍNIOS SERRA AZUL"};
// Gives 5, and is never zero while the table has an entry, so it can serve as a divisor when
// suppliers are assigned in turn.
const int kSupplierCount = int(sizeof kSuppliers / sizeof *kSuppliers);

} // namespace fsm::server::demonames
